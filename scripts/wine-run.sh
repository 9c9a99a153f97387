#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# wine-run.sh ARCH BUILD_DIR PROGRAM.exe [ARGS...]
# Runs a Windows program of a build folder under Wine and exits with its exit
# code. CTest uses it as the emulator of the win32 and win64 builds.
#   win64: the 64-bit loader, directly (never /usr/bin/wine, which prefers the
#          32-bit loader when that is installed);
#   win32: the 32-bit loader; where the kernel cannot run 32-bit programs and
#          qemu user emulation runs it instead, with a preload shim
#          that fixes qemu's slow address-space reservation, per-thread TLS
#          descriptors and trap numbers (scripts/wine32-qemu-fix.c).
# Each build folder has its own prefix (BUILD_DIR/wineprefix) with the null
# graphics driver, so windows and dialogs work without a display, and a
# persistent wineserver so that a process starts in a fraction of a second.
# WINE_WINDOWS_VERSION=winxp (or another version winecfg knows) runs the
# program in a prefix of that build folder that reports that version of
# Windows (BUILD_DIR/wineprefix-winxp): the release suite runs as Windows XP.
set -u
[ $# -ge 3 ] || { echo "usage: wine-run.sh win32|win64 BUILD_DIR PROGRAM.exe [ARGS...]" >&2; exit 2; }
arch=$1; build=$(cd "$2" && pwd); shift 2
here=$(cd "$(dirname "$0")" && pwd)

version=${WINE_WINDOWS_VERSION:-}
case $version in
''|[a-z0-9]*) ;;
*) echo "wine-run: WINE_WINDOWS_VERSION '$version' is not a Windows version name (winxp, win7, win10...)" >&2; exit 2 ;;
esac
export WINEPREFIX=$build/wineprefix${version:+-$version}
export WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset WINEARCH DISPLAY
case $arch in
win64)
    loader=/usr/lib/wine/wine64 ;;
win32)
    loader=/usr/lib/wine/wine
    if ! "$loader" --version >/dev/null 2>&1; then
        echo "wine-run: 32-bit Wine cannot start here; run scripts/bootstrap.sh and scripts/wine32-setup.sh as root" >&2
        exit 125
    fi
    # The shim is only for qemu: a kernel that runs 32-bit programs itself needs none.
    if grep -qsx enabled /proc/sys/fs/binfmt_misc/qemu-i386; then
    shim=$build/wine32-shim
    if [ ! -f "$shim/lib/i386-linux-gnu/wine32-qemu-fix.so" ] || [ "$here/wine32-qemu-fix.c" -nt "$shim/lib/i386-linux-gnu/wine32-qemu-fix.so" ]; then
        mkdir -p "$shim/lib/i386-linux-gnu" "$shim/lib/x86_64-linux-gnu"
        gcc -m32 -nostdinc -nostdlib -shared -fPIC -fno-stack-protector -O2 \
            -o "$shim/lib/i386-linux-gnu/wine32-qemu-fix.so.tmp" "$here/wine32-qemu-fix.c" || exit 125
        # a harmless 64-bit twin for the 64-bit wineserver that inherits LD_PRELOAD
        echo 'int wine32_qemu_fix_stub;' | gcc -x c -shared -fPIC -nostdlib -o "$shim/lib/x86_64-linux-gnu/wine32-qemu-fix.so" - || exit 125
        mv "$shim/lib/i386-linux-gnu/wine32-qemu-fix.so.tmp" "$shim/lib/i386-linux-gnu/wine32-qemu-fix.so"
    fi
    export LD_PRELOAD="$shim/\$LIB/wine32-qemu-fix.so${LD_PRELOAD:+:$LD_PRELOAD}"
    fi ;;
*)
    echo "wine-run: unknown architecture '$arch'" >&2; exit 2 ;;
esac
[ -x "$loader" ] || { echo "wine-run: $loader is missing; run scripts/bootstrap.sh" >&2; exit 125; }
export WINELOADER=$loader

# Prefix creation and the server's warm-up happen once, under a lock, with all
# output on /dev/null: Wine's background processes inherit the caller's
# descriptors and would otherwise hold ctest's pipes (and the lock) open.
(
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
        "$WINESERVER" -k >/dev/null 2>&1 9>&-
        rm -rf "$WINEPREFIX"
        if [ "$arch" = win64 ] && [ -e /usr/lib/wine/wine ] && command -v unshare >/dev/null; then
            # Hide the 32-bit loader from this one wineboot: otherwise it also
            # builds the prefix's 32-bit half under emulation (minutes).
            WINEARCH=win64 unshare -m sh -c 'mount --bind /bin/false /usr/lib/wine/wine 2>/dev/null; exec "$0" wineboot -i' "$loader" </dev/null >/dev/null 2>&1 9>&-
        else
            WINEARCH=$arch timeout --foreground 900 "$loader" wineboot -i </dev/null >/dev/null 2>&1 9>&-
        fi
        "$WINESERVER" -w 9>&-
        "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 9>&-
        "$WINESERVER" -w 9>&-
        if [ -n "$version" ]; then
            "$loader" winecfg -v "$version" </dev/null >/dev/null 2>&1 9>&-
            "$WINESERVER" -w 9>&-
        fi
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not create the prefix $WINEPREFIX" >&2; exit 125; }
        # winecfg writes the version into the system's keys; XP is checked there.
        if [ "$version" = winxp ] && ! grep -q '^"CurrentVersion"="5.1"' "$WINEPREFIX/system.reg"; then
            echo "wine-run: winecfg could not make the prefix $WINEPREFIX report Windows XP" >&2; exit 125
        fi
        touch "$WINEPREFIX/.ready"
    fi
    if "$WINESERVER" -p"${WINE_PERSIST:-60}" </dev/null >/dev/null 2>&1 9>&-; then
        # a new server: start the background processes now, detached from us
        "$loader" cmd.exe /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$build/.wine-run.lock" || exit $?
exec "$loader" "$@"

#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Makes 32-bit Windows programs runnable here (root, idempotent). This kernel
# cannot execute 32-bit ELF programs itself, so 32-bit Wine runs under qemu's
# user-mode emulation, registered through binfmt_misc. On a kernel that runs
# them natively nothing is changed.
set -euo pipefail
log() { echo "[wine32-setup] $*"; }
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    log "32-bit Wine starts: $(/usr/lib/wine/wine --version 2>/dev/null)"
    exit 0
fi
[ "$(id -u)" = 0 ] || { echo "wine32-setup: root is needed to register qemu-i386 with binfmt_misc" >&2; exit 1; }
[ -x /usr/bin/qemu-i386-static ] || { echo "wine32-setup: qemu-user-static is missing; run scripts/bootstrap.sh" >&2; exit 1; }
mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
[ "$(cat /proc/sys/fs/binfmt_misc/status)" = enabled ] || echo 1 > /proc/sys/fs/binfmt_misc/status
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 || echo 1 > /proc/sys/fs/binfmt_misc/qemu-i386
else
    log "registering qemu-i386-static for 32-bit x86 ELF programs"
    # F: the interpreter is opened now, so it works inside other mount namespaces too.
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        > /proc/sys/fs/binfmt_misc/register
fi
/usr/lib/wine/wine --version >/dev/null 2>&1 || { echo "wine32-setup: 32-bit Wine still does not start" >&2; exit 1; }
log "32-bit Wine starts under qemu: $(/usr/lib/wine/wine --version 2>/dev/null)"

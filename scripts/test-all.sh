#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# The full test command: installs what is missing, builds the three presets
# (win64, win32, native) and runs every test of each; the 32-bit suite runs
# twice, once in a Wine prefix that reports Windows 7 and once in one that
# reports Windows XP SP3, the oldest system the release supports. Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$(date +%s)
bash scripts/bootstrap.sh
bash scripts/wine32-setup.sh
for preset in win64 win32 native; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset: tests"
    ctest --preset "$preset"
    if [ "$preset" = win32 ]; then
        echo "== win32: tests as Windows XP"
        WINE_WINDOWS_VERSION=winxp ctest --preset win32
    fi
done
# Leave no Wine server behind for the build folders.
for prefix in win64/wineprefix win32/wineprefix win32/wineprefix-winxp; do
    WINEPREFIX=$PWD/build/$prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
done
echo "== all tests passed in $(( $(date +%s) - t0 )) s"

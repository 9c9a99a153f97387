#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# The main command: installs what is missing, builds what users get (the
# 32-bit release and the 64-bit build of the plug-ins, the image libraries
# and icqdump.exe, and icqdump for Linux) and the sandbox host that plays
# the demo, plays the demo scenario with the release plug-ins, and packs the
# release archives of dist/ (CPack) and the source archive beside them (the
# files that git tracks, as they were built). No test program is built
# here: the full test command (scripts/test-all.sh) builds and runs those.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$(date +%s)
bash scripts/bootstrap.sh
bash scripts/wine32-setup.sh
shipped="facetrove ledgerlift pictoforge png2dib icqdump"
echo "== win32: configure and build the release, and the sandbox host for the demo"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target $shipped sandbox_cli
echo "== win64: configure and build the 64-bit release"
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target $shipped
echo "== linux: configure and build icqdump for Linux (optimised, no sanitizers)"
cmake --preset linux >/dev/null
cmake --build --preset linux --target icqdump
out=$PWD/out/demo
rm -rf "$out"
mkdir -p "$out"
echo "== demo: the release plug-ins in the sandbox host"
scripts/wine-run.sh win32 build/win32 build/win32/bin/sandbox.exe \
    --plugins "Z:$(echo "$PWD/build/win32/bin" | tr / '\\')" \
    --scenario "Z:$(echo "$PWD/demo/demo.scenario" | tr / '\\')" \
    --out "Z:$(echo "$out" | tr / '\\')"
WINEPREFIX=$PWD/build/win32/wineprefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
echo "== release archives: CPack, laid out as the client's folder (Plugins/, Tools/, Docs/)"
archives=()
for preset in win32 win64; do
    archive=$(cd "build/$preset" && cpack --config CPackConfig.cmake | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
    [ -n "$archive" ] && [ -f "$archive" ] || { echo "cpack made no archive for $preset" >&2; exit 1; }
    archives+=("$archive")
done
# CPack stages its work beside the archives.
rm -rf dist/_CPack_Packages
echo "== source archive: what was built, for the archives' licence"
source_archive=$(cmake --build --preset win32 --target source_archive | sed -n 's/^-- source archive: \(.*\)$/\1/p')
[ -n "$source_archive" ] && [ -f "$source_archive" ] || { echo "no source archive was made" >&2; exit 1; }
archives+=("$source_archive")
echo "demo output: $out"
for a in "${archives[@]}"; do echo "archive: $a ($(stat -c %s "$a") bytes)"; done
echo "icqdump for Linux: $PWD/build/linux/bin/icqdump"
echo "== done in $(( $(date +%s) - t0 )) s"

#!/bin/bash
# The full test command: installs what is missing, builds the three presets
# (win64, win32, native) and runs every test of each. Exits non-zero on the
# first failure.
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
done
# Leave no Wine server behind for the build folders.
for preset in win64 win32; do
    WINEPREFIX=$PWD/build/$preset/wineprefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
done
echo "== all tests passed in $(( $(date +%s) - t0 )) s"

#!/bin/bash
# The main command: installs what is missing, builds the 32-bit release and
# the 64-bit build, plays the demo scenario with the release plug-ins in the
# sandbox host, and packs the release archives of dist/ (CPack).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
bash scripts/wine32-setup.sh
for preset in win32 win64; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
done
out=$PWD/out/demo
rm -rf "$out"
mkdir -p "$out"
echo "== demo: the release plug-ins in the sandbox host"
scripts/wine-run.sh win32 build/win32 build/win32/bin/sandbox.exe \
    --plugins "Z:$(echo "$PWD/build/win32/bin" | tr / '\\')" \
    --scenario "Z:$(echo "$PWD/demo/demo.scenario" | tr / '\\')" \
    --out "Z:$(echo "$out" | tr / '\\')"
WINEPREFIX=$PWD/build/win32/wineprefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
echo "== release archives: CPack, laid out as the client's folder (Plugins/, Docs/)"
archives=()
for preset in win32 win64; do
    archive=$(cd "build/$preset" && cpack --config CPackConfig.cmake | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
    [ -n "$archive" ] && [ -f "$archive" ] || { echo "cpack made no archive for $preset" >&2; exit 1; }
    archives+=("$archive")
done
# CPack stages its work beside the archives.
rm -rf dist/_CPack_Packages
echo "demo output: $out"
for a in "${archives[@]}"; do echo "archive: $a"; done

#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# A campaign of the interleaving explorer: seeded programs of client
# activity played against the DLLs of a build until the time is up.
#   scripts/explore.sh [win64|win32] [MINUTES] [FIRST_SEED]
# Defaults: win64, 30 minutes, seed 1. Builds what the explorer plays (the
# sandbox, the plug-ins, the image libraries), then prints every program's
# outcome, the programs run, the step kinds and pairs of consecutive kinds
# covered, and every finding (each shrunk and written as a scenario under
# build/PRESET/explorer-campaign). Exits 1 when there was a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-win64}; minutes=${2:-30}; first=${3:-1}
case $preset in win64|win32) ;; *) echo "explore.sh: win64 or win32, not '$preset'" >&2; exit 2 ;; esac
build=$PWD/build/$preset
[ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target explorer >/dev/null
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
exec scripts/wine-run.sh "$preset" "$build" "$build/bin/explorer.exe" --sandbox "$(win "$build/bin/sandbox.exe")" \
    --plugins "$(win "$build/bin")" --work "$(win "$build/explorer-campaign")" --seeds "$first-4000000000" \
    --minutes "$minutes"

#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# The DLLs loaded away from their preferred base, as Windows loads them
# (sandbox --relocate), against the same runs at the preferred base under
# Wine: the demo scenario and an import. Each relocated run must succeed,
# move every DLL it loads, and leave what the plain run leaves: the same
# files (history pictures, histories) and message boxes for the demo, whose
# two protocol threads order a burst's lines as they come, and the same
# transcript and database for the import.
#   relocated_runs.sh ARCH BUILD_DIR
set -u
arch=$1; build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$build/relocated-runs
rm -rf "$work"; mkdir -p "$work"
win() { echo "Z:$(echo "$1" | tr / '\\')"; }

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# run NAME SCENARIO [--relocate]: the transcript in NAME.txt, standard error in NAME.err, files in NAME/.
run() {
    local name=$1 scenario=$2; shift 2
    mkdir -p "$work/$name"
    "$root/scripts/wine-run.sh" "$arch" "$build" "$build/bin/sandbox.exe" --plugins "$(win "$build/bin")" \
        --scenario "$(win "$scenario")" --out "$(win "$work/$name")" "$@" >"$work/$name.txt" 2>"$work/$name.err"
    local rc=$?
    # The output folder's name is the only thing the two runs are told apart by.
    sed -i "s/$(win "$work/$name" | sed 's/[\\/.]/\\&/g')/OUT/g" "$work/$name.txt"
    if [ $rc -ne 0 ]; then
        fail "$name: exit status $rc"
        sed 's/^/    /' "$work/$name.err" | tail -20
    fi
}
# moved NAME DLL...: each DLL was loaded in the relocated run, away from its preferred base.
moved() {
    local name=$1; shift
    for dll in "$@"; do
        grep -q "^sandbox: $dll loaded at " "$work/$name.err" || fail "$name: $dll was not loaded relocated"
    done
    grep -q "was not relocated" "$work/$name.err" && fail "$name: $(grep 'was not relocated' "$work/$name.err")"
}
files() { (cd "$work/$1" && find . -type f ! -name host-state.json -print0 | sort -z | xargs -0 md5sum); }

run demo "$root/demo/demo.scenario"
run demo-relocated "$root/demo/demo.scenario" --relocate
moved demo-relocated facetrove.dll ledgerlift.dll Pictoforge.dll
[ "$(files demo)" = "$(files demo-relocated)" ] || fail "demo: the relocated run left other files: $(diff <(files demo) <(files demo-relocated))"
[ "$(grep 'message box' "$work/demo.txt")" = "$(grep 'message box' "$work/demo-relocated.txt")" ] ||
    fail "demo: the relocated run showed other message boxes: $(diff <(grep -A3 'message box' "$work/demo.txt") <(grep -A3 'message box' "$work/demo-relocated.txt"))"
grep -q "Import complete!Total: 3 contacts, 11 messages" "$work/demo-relocated.txt" || fail "demo: no import summary"

run import "$here/relocated/import.scenario"
run import-relocated "$here/relocated/import.scenario" --relocate
moved import-relocated ledgerlift.dll
diff "$work/import.txt" "$work/import-relocated.txt" >/dev/null || fail "import: the transcripts differ: $(diff "$work/import.txt" "$work/import-relocated.txt" | head -20)"
cmp -s "$work/import/state.json" "$work/import-relocated/state.json" || fail "import: the databases differ"
grep -q "Import complete!Total: 40 contacts, 5001 messages" "$work/import-relocated.txt" || fail "import: no import summary"

[ $failures -eq 0 ] && echo "relocated runs: the demo and the import as at the preferred base"
[ $failures -eq 0 ]

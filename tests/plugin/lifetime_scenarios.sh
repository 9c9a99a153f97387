#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Plays the races of tests/plugin/lifetime/races.txt (a client that stops,
# applies options or opens windows while protocol threads are inside the
# plug-ins): each is written out as a scenario of its own (explore-begin
# with its library, the shared set-up, its steps, the explorer's check) and
# must end with every step and check holding.
#   lifetime_scenarios.sh ARCH BUILD_DIR [PLUGIN_DIR] [RACE...]
# PLUGIN_DIR defaults to the build's bin folder; another one plays the same
# races against other DLLs (those of an older commit, or a planted fault).
set -u
arch=$1; build=$(cd "$2" && pwd)
plugins=${3:-$build/bin}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
table=$here/lifetime/races.txt
work=$build/lifetime-scenarios
win() { echo "Z:$(echo "$1" | tr / '\\')"; }

rm -rf "$work"; mkdir -p "$work"
# One scenario file per race.
awk -v work="$work" '
    /^@setup/ { part = "setup"; next }
    /^@race / { part = "race"; name = $2; out = work "/" name ".scenario"; races[++n] = name
                print "# " name " (lifetime/races.txt)" > out
                print "explore-begin " $3 > out
                printf "%s", setup > out
                next }
    part == "setup" && $0 !~ /^#/ && NF { setup = setup $0 "\n" }
    part == "race" { print > out }
    END { for (i = 1; i <= n; i++) { print "check" > (work "/" races[i] ".scenario"); print races[i] } }
' "$table" > "$work/races.list"
if [ $# -eq 0 ]; then mapfile -t names < "$work/races.list"; else names=("$@"); fi
[ ${#names[@]} -gt 0 ] || { echo "no race in $table"; exit 1; }

failures=0
for name in "${names[@]}"; do
    scenario=$work/$name.scenario
    [ -f "$scenario" ] || { echo "FAIL $name: no such race in $table"; failures=$((failures + 1)); continue; }
    out=$work/$name
    mkdir -p "$out"
    text=$("$root/scripts/wine-run.sh" "$arch" "$build" "$build/bin/sandbox.exe" --plugins "$(win "$plugins")" \
        --scenario "$(win "$scenario")" --out "$(win "$out")" 2>&1)
    rc=$?
    if [ $rc -eq 0 ] && grep -q "all holds" <<<"$text"; then
        echo "ok   $name"
    else
        echo "FAIL $name (exit $rc), played again by: sandbox --scenario $scenario"
        sed 's/^/    /' <<<"$text" | tail -40
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ]

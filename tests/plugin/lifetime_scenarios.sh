#!/bin/bash
# Plays the scenarios of tests/plugin/lifetime/ (a client that stops,
# applies options or opens windows while protocol threads are inside the
# plug-ins) and requires each to end with every check of the explorer
# holding.
#   lifetime_scenarios.sh ARCH BUILD_DIR [PLUGIN_DIR] [SCENARIO...]
# PLUGIN_DIR defaults to the build's bin folder; another one plays the same
# scenarios against other DLLs (those of an older commit, say).
set -u
arch=$1; build=$(cd "$2" && pwd)
plugins=${3:-$build/bin}
shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$build/lifetime-scenarios
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
if [ $# -eq 0 ]; then set -- "$here"/lifetime/*.scenario; fi

failures=0
for scenario in "$@"; do
    name=$(basename "$scenario" .scenario)
    out=$work/$name
    rm -rf "$out"; mkdir -p "$out"
    text=$("$root/scripts/wine-run.sh" "$arch" "$build" "$build/bin/sandbox.exe" --plugins "$(win "$plugins")" \
        --scenario "$(win "$scenario")" --out "$(win "$out")" 2>&1)
    rc=$?
    if [ $rc -eq 0 ] && grep -q "all holds" <<<"$text"; then
        echo "ok   $name"
    else
        echo "FAIL $name (exit $rc):"
        sed 's/^/    /' <<<"$text" | tail -40
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ]

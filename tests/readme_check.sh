#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Runs every command that README.md shows in a code block marked for it: an
# HTML comment "<!-- check -->" on the line before the opening ```sh fence.
# Each line of the block (comments after "#" dropped) must exit 0. The
# README's commands name the preset folders (build/win64); the check runs
# them against the build folder under test and its Wine architecture.
#   readme_check.sh ARCH BUILD_DIR
set -u
arch=$1; build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rel=$(realpath --relative-to="$root" "$build")

mapfile -t commands < <(awk '
    /^<!-- check -->$/ { armed = 1; next }
    armed && /^```sh/ { inblock = 1; armed = 0; next }
    inblock && /^```/ { inblock = 0; next }
    inblock { sub(/[ \t]+#.*$/, ""); if ($0 !~ /^[ \t]*(#|$)/) print }
    { armed = 0 }
' README.md)

[ ${#commands[@]} -gt 0 ] || { echo "README.md marks no command for checking"; exit 1; }
failures=0
for c in "${commands[@]}"; do
    run=$(sed -e "s#wine-run\.sh win64 build/win64#wine-run.sh $arch $rel#g" -e "s#build/win64/#$rel/#g" <<<"$c")
    if out=$(bash -c "$run" 2>&1); then
        echo "ok   $c"
    else
        echo "FAIL $c (run as: $run), exit $?:"
        tail -n 20 <<<"$out" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
done
[ $failures = 0 ] || exit 1

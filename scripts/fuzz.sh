#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Runs every libFuzzer target for a set time on its corpus and prints
# libFuzzer's closing statistics (executions, coverage) of each.
#   scripts/fuzz.sh [SECONDS-PER-TARGET (default 30)] [TARGET...]
# The build folder is $FUZZ_BUILD (default build/native; configure and build
# the native preset first). New inputs go to <build>/fuzz/<target>_found; a
# crash is written to <build>/fuzz/crash-* and the script exits non-zero:
# copy it into fuzz/corpus/<target>/ once mended, so ctest replays it.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=${FUZZ_BUILD:-build/native}
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(icq_reader time_names folder_name)
status=0
for t in "${targets[@]}"; do
    exe=$build/bin/${t}_fuzz
    if [ ! -x "$exe" ]; then
        echo "fuzz.sh: $exe is missing (build the native preset)" >&2
        exit 2
    fi
    found=$build/fuzz/${t}_found
    mkdir -p "$found"
    corpora=("$found")
    for c in "$build/fuzz/${t}_seeds" "fuzz/corpus/$t"; do
        [ -d "$c" ] && corpora+=("$c")
    done
    log=$build/fuzz/${t}_fuzz.log
    echo "== $t: ${seconds} s"
    "$exe" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/" "${corpora[@]}" >"$log" 2>&1
    rc=$?
    grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -1
    grep -E '^(stat::|Done )' "$log"
    if [ $rc -ne 0 ]; then
        echo "fuzz.sh: $t failed (exit $rc), see $log" >&2
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" >&2
        status=1
    fi
done
exit $status

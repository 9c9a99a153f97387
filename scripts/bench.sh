#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# Runs the benchmarks and load runs and prints their figures (bench/README.md
# says what each shows):
#   scripts/bench.sh [native|reading|plugins|aims|load|all]   (default all)
# native:  SHA-1 against OpenSSL's default code and its integer code in one
#          run (Google Benchmark, no sanitizers), built in $BENCH_NATIVE
#          (default build/bench-gcc) by the DLLs' compiler family and flags:
#          gcc at -O2.
# reading: the ICQCorp 98 reader and icqdump's work (Google Benchmark), then
#          icqdump itself on histories of 10,000 to 1,000,000 records, output
#          to /dev/null, timed by /usr/bin/time -v (time and largest memory);
#          built in $BENCH_NATIVE too, by the same compiler.
# plugins: start-up, arrival step (also while the interface thread is busy), viewer and import figures of the DLLs in
#          the sandbox under Wine, from $BENCH_WIN (default build/win64; build
#          the win64 preset first). The DLLs are loaded as shipped: stripped
#          copies in $BENCH_WIN/bin/shipped, which the target plugin_bench
#          makes. IMPORT_MAX_SECONDS caps one import run.
# aims:    the longer runs behind the figures that bench/README.md sets against
#          their targets: the import of 1,000,000 records over 10 contacts and
#          of 100,000 over 1,000 (medians of 3), each with the clock standing
#          still (no progress dialog) and on the real clock (the dialog's
#          stand-in shown, as a user sees the import), an arrival against 10,000
#          earlier entries with duplicates skipped (mean of 40), the viewer
#          on 1,000 files and, as its floor, the Windows calls it cannot do
#          without made by the benchmark itself (means of 20); from
#          $BENCH_WIN as `plugins`.
# load:    10,000 arrivals and a 200,000-record import, every file, entry and
#          event counted; exits non-zero when something is not accounted for.
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
native=${BENCH_NATIVE:-build/bench-gcc}
win=${BENCH_WIN:-build/win64}
status=0

# Each part starts with the time and the machine's load, which the figures
# depend on.
banner() {
    echo "== $1: $(date -u '+%Y-%m-%d %H:%M UTC'),$(uptime | sed 's/.*load average/ load average/')"
}

# The DLLs are built by mingw-w64 gcc 12 at -O2 (RelWithDebInfo): the native
# figures come from the same compiler family and flags.
configure_native() {
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNATIVE_SANITIZE=OFF \
        -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null
}

if [ "$what" = native ] || [ "$what" = all ]; then
    configure_native
    cmake --build "$native" --target sha1_bench >/dev/null
    banner native
    "$native/bin/sha1_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$native/CMakeCache.txt")
    flags=$(grep -o '"command": "[^"]*sha1_bench.dir[^"]*sha1\.cpp[^"]*"' "$native/compile_commands.json" |
        grep -oE ' -(O[0-9s]|g|march=[^ ]*|DNDEBUG)\b' | tr -d '\n')
    echo "ours: facetrove/sha1.cpp built by $("$compiler" --version | head -n 1) with$flags"
fi

if [ "$what" = reading ] || [ "$what" = all ]; then
    configure_native
    cmake --build "$native" --target icq_reader_bench make_icq_history icqdump >/dev/null
    banner reading
    "$native/bin/icq_reader_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
    histories=$(mktemp -d)
    for records in 10000 100000 1000000; do
        "$native/bin/make_icq_history" "$records" 10 "$histories/h$records"
        /usr/bin/time -v "$native/bin/icqdump" "$histories/h$records.dat" 2>"$histories/time" >/dev/null
        awk -v n="$records" -F': ' '
            /Elapsed \(wall clock\)/ {wall = $2} /User time/ {user = $2} /System time/ {sys = $2}
            /Maximum resident set size/ {rss = $2}
            END {printf "icqdump %7d records   wall %s   user %s s   system %s s   max RSS %s KiB\n", n, wall, user, sys, rss}
        ' "$histories/time"
        rm -f "$histories/h$records.dat" "$histories/h$records.idx"
    done
    rm -rf "$histories"
fi

run_wine() {
    scripts/wine-run.sh win64 "$win" "$win/bin/plugin_bench.exe" "$@"
}

if [ "$what" = plugins ] || [ "$what" = all ]; then
    cmake --build "$win" --target plugin_bench >/dev/null
    banner plugins
    run_wine startup
    run_wine arrival
    run_wine busy-arrival 10
    run_wine exit-fading-popups 5 400
    run_wine delete-during-slow-search 2000 5
    run_wine viewer
    run_wine import "${IMPORT_MAX_SECONDS:-120}"
fi

if [ "$what" = aims ] || [ "$what" = all ]; then
    cmake --build "$win" --target plugin_bench >/dev/null
    banner aims
    run_wine import-one 1000000 10 3
    run_wine import-one 1000000 10 3 dialog
    run_wine import-one 100000 1000 3
    run_wine import-one 100000 1000 3 dialog
    run_wine arrival-one 10000 on 40
    run_wine viewer-one 1000 20
    run_wine viewer-floor 1000 20
fi

if [ "$what" = load ] || [ "$what" = all ]; then
    cmake --build "$win" --target plugin_bench >/dev/null
    banner load
    run_wine load-arrivals || status=1
    run_wine load-import || status=1
fi
exit $status

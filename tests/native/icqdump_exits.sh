#!/bin/sh
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# icqdump as a shell runs it: output to a full disk, a folder or a FIFO
# given as a history file. Each must end at once with a message and a
# non-zero exit status; `timeout` turns a blocked open into a failure here.
# And a reader that goes (| head): quietly, with the status of SIGPIPE.
# usage: icqdump_exits.sh ICQDUMP
set -u
icqdump=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # NAME EXPECTED-STATUS EXPECTED-TEXT-IN-STDERR (empty: no stderr at all) STATUS
    if [ -z "$3" ]; then seen=$([ -s "$work/err" ] && echo no || echo yes); else
        seen=$(grep -qF "$3" "$work/err" && echo yes || echo no); fi
    if [ "$4" != "$2" ] || [ "$seen" != yes ]; then
        echo "FAIL $1: status $4 (expected $2), stderr: $(cat "$work/err")"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

# One message record of contact 42 after the format word; the index's
# 10-byte header, one entry pointing to it at byte 2, and the ending entry.
printf '\172\000\000\000\001\000\052\000\000\000\003\000hi\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' >"$work/user.dat"
printf '\000\000\000\000\000\000\000\000\000\000\001\000\000\000\002\000\000\000\000\000\000\000\000\000\000\000' >"$work/user.idx"
"$icqdump" "$work/user.dat" >"$work/out" 2>"$work/err"
check "a sound history prints" 0 "" $?
grep -q '"number":42' "$work/out" || { echo "FAIL the record is not printed"; failures=$((failures + 1)); }

if [ -w /dev/full ]; then
    "$icqdump" "$work/user.dat" >/dev/full 2>"$work/err"
    check "output to a full disk" 1 "icqdump: cannot write the output" $?
fi

mkdir "$work/folder.dat"
"$icqdump" "$work/folder.dat" >/dev/null 2>"$work/err"
check "a folder as the data file" 1 "icqdump: not a regular file: $work/folder.dat" $?
"$icqdump" "$work/user.dat" "$work/folder.dat" >/dev/null 2>"$work/err"
check "a folder as the index" 1 "icqdump: not a regular file: $work/folder.dat" $?

mkfifo "$work/fifo.idx"
timeout 20 "$icqdump" "$work/user.dat" "$work/fifo.idx" >/dev/null 2>"$work/err"
check "a FIFO as the index" 1 "icqdump: not a regular file: $work/fifo.idx" $?
cp "$work/user.dat" "$work/fifo.dat"
timeout 20 "$icqdump" "$work/fifo.dat" >/dev/null 2>"$work/err"
check "a FIFO as the default index" 1 "icqdump: not a regular file: $work/fifo.idx" $?

# 32768 entries that all name the one record: more lines than a pipe holds.
cp "$work/user.dat" "$work/many.dat"
printf '\001\000\000\000\002\000\000\000' >"$work/entry"
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do cat "$work/entry" "$work/entry" >"$work/entries"; mv "$work/entries" "$work/entry"; done
{ printf '\000\000\000\000\000\000\000\000\000\000'; cat "$work/entry"; printf '\000\000\000\000\000\000\000\000'; } >"$work/many.idx"
{ timeout 20 "$icqdump" "$work/many.dat" 2>"$work/err"; echo $? >"$work/status"; } | head -c 10 >/dev/null
check "a reader that goes" 141 "" "$(cat "$work/status")"

[ "$failures" = 0 ] && echo "icqdump exits: all passed" || echo "icqdump exits: $failures failed"
[ "$failures" = 0 ]

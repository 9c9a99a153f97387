#!/bin/bash
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

# The sandbox front end on bad input: each case must stop with a non-zero
# exit status and a message that names the problem (and, for a scenario, the
# file and line), never crash or succeed silently.
#   sandbox_cli_test.sh ARCH BUILD_DIR
set -u
arch=$1; build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/sandbox-cli-test
rm -rf "$work"; mkdir -p "$work"
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
bin=$(win "$build/bin")

printf 'modules-loaded\ncontact "bob proto=ICQ\n' >"$work/malformed.scenario"
printf 'modules-loaded\n# a comment\nfrobnicate bob\n' >"$work/unknown.scenario"
printf 'modules-loaded\nload no-such-plugin.dll\n' >"$work/failing.scenario"
printf 'modules-loaded\n' >"$work/good.scenario"
# A protocol thread stuck in a plug-in's handler for good.
printf 'load probe_plugin.dll\ncall Probe/Misbehave 6\nprotocol P threads=1\nburst begin\nack-status P 40071\nburst end 2\n' \
    >"$work/deadlock.scenario"
# A plug-in that leaves its hook behind when the client exits.
printf 'load probe_plugin.dll\ncall Probe/Misbehave 2\n' >"$work/leftover.scenario"

failures=0
# expect NAME STATUS MESSAGE ARGS...: STATUS "nonzero" accepts any failure.
expect() {
    local name=$1 status=$2 message=$3; shift 3
    local out rc
    out=$("$here/scripts/wine-run.sh" "$arch" "$build" "$build/bin/sandbox.exe" "$@" 2>&1)
    rc=$?
    local ok=1
    if [ "$status" = nonzero ]; then [ $rc -ne 0 ] || ok=0; else [ $rc -eq "$status" ] || ok=0; fi
    # A crash shows as an exception code or a Wine backtrace, never as our message.
    case $rc in 0|1|2) ;; *) [ "$status" = "$rc" ] || ok=0 ;; esac
    grep -qF -- "$message" <<<"$out" || ok=0
    if [ $ok = 1 ]; then
        echo "ok   $name (exit $rc)"
    else
        echo "FAIL $name: exit $rc, expected $status with \"$message\"; output:"
        sed 's/^/    /' <<<"$out"
        failures=$((failures + 1))
    fi
}

expect "missing plug-in folder" 1 "plug-in folder not found: $(win "$work/nowhere")" \
    --plugins "$(win "$work/nowhere")"
expect "no plug-in folder given" 2 "--plugins is required"
expect "unknown argument" 2 "unknown argument --frobnicate" --plugins "$bin" --frobnicate
expect "missing scenario file" 1 "cannot read scenario file $(win "$work/absent.scenario")" \
    --plugins "$bin" --scenario "$(win "$work/absent.scenario")"
expect "malformed scenario" 1 "malformed.scenario:2: unterminated quoted text" \
    --plugins "$bin" --scenario "$(win "$work/malformed.scenario")"
expect "unknown step" 1 "unknown.scenario:3: unknown step 'frobnicate'" \
    --plugins "$bin" --scenario "$(win "$work/unknown.scenario")"
expect "failing step" 1 "failing.scenario:2: load" \
    --plugins "$bin" --scenario "$(win "$work/failing.scenario")"
expect "deadlock" 124 "protocol threads did not finish within 2 s" \
    --plugins "$bin" --scenario "$(win "$work/deadlock.scenario")"
expect "left behind at exit" 1 "host error at exit: Probe left the event \"Opt/Initialise\" hooked after Unload" \
    --plugins "$bin" --scenario "$(win "$work/leftover.scenario")"
# The same front end with good input succeeds: the cases above fail for their reason.
expect "good scenario" 0 "" --plugins "$bin" --scenario "$(win "$work/good.scenario")"

rm -rf "$work"
[ $failures = 0 ] || { echo "$failures case(s) failed"; exit 1; }

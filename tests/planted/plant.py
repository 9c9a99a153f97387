#!/usr/bin/env python3
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

"""Writes a copy of one source file with a fault planted in it.

    plant.py FAULT SOURCE OUTPUT

FAULT is a .fault file: comment lines (#), a line "file PATH" naming the
source it changes, then one or more changes, each

    @@ replace
    <the exact lines of the source>
    @@ with
    <the lines that take their place>
    @@ end

Each replaced text must occur exactly once in SOURCE, so that a fault that
no longer fits the code stops the build instead of planting nothing.
"""
import sys


def changes(fault_text):
    mode, old, new = None, [], []
    for line in fault_text.splitlines(keepends=True):
        tag = line.strip()
        if tag == "@@ replace":
            mode, old, new = "old", [], []
        elif tag == "@@ with":
            mode = "new"
        elif tag == "@@ end":
            yield "".join(old), "".join(new)
            mode = None
        elif mode == "old":
            old.append(line)
        elif mode == "new":
            new.append(line)


def main():
    fault, source, output = sys.argv[1:4]
    text = open(source, encoding="utf-8").read()
    planted = 0
    for old, new in changes(open(fault, encoding="utf-8").read()):
        found = text.count(old)
        if found != 1:
            sys.exit(f"{fault}: the text to replace occurs {found} times in {source}, not once:\n{old}")
        text = text.replace(old, new)
        planted += 1
    if not planted:
        sys.exit(f"{fault}: no change to plant")
    with open(output, "w", encoding="utf-8") as out:
        out.write(f"// {source} with the fault of {fault} planted: a build of the tests only.\n")
        out.write(text)


main()

#!/usr/bin/env python3
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

"""Puts the licence notice at the top of every source file that lacks it, or
(--check) lists those files and fails.

usage: python3 scripts/licence_notices.py [--check]

Source files: the files that git tracks (every file under the checkout but
build/, dist/ and out/ where there is no git) that are C or C++ sources and
headers, resource scripts, CMake files, Python or shell scripts, or begin with
"#!". The notice goes first, after a "#!" line, and a blank line separates it
from what follows. A file that carries the notice's SPDX line among its first
lines is left as it is, so the script can run again at any time (after a
merge, say) and changes only the files that are new.
"""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

NOTICE = [
    "Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the",
    "GNU General Public License, version 2 or any later version: see LICENSE.",
    "SPDX-License-Identifier: GPL-2.0-or-later",
]
MARK = NOTICE[-1]

SLASHES = (".c", ".cpp", ".h", ".rc")
HASHES = (".py", ".sh", ".cmake")


def comment(path, head):
    """The comment leader of a source file, or None for a file that is not one."""
    name = os.path.basename(path)
    if name.endswith(SLASHES):
        return "//"
    if name.endswith(HASHES) or name == "CMakeLists.txt" or head.startswith(b"#!"):
        return "#"
    return None


def tracked_files():
    try:
        out = subprocess.run(["git", "-C", ROOT, "-c", "core.quotepath=off", "ls-files"],
                             check=True, capture_output=True, text=True).stdout
        return [f for f in out.splitlines() if os.path.isfile(os.path.join(ROOT, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, dirs, names in os.walk(ROOT):
            rel = os.path.relpath(folder, ROOT)
            if rel == ".":
                dirs[:] = [d for d in dirs if d not in ("build", "dist", "out", ".git")]
            files += [os.path.normpath(os.path.join(rel, n)) for n in names]
        return files


def has_notice(data):
    return any(MARK.encode() in line for line in data.split(b"\n")[:8])


def with_notice(data, leader):
    """The file's bytes (any encoding: only whole lines move) with the notice."""
    lines = data.split(b"\n")
    first = 1 if lines[0].startswith(b"#!") else 0
    notice = [(leader + " " + line).encode() for line in NOTICE] + [b""]
    return b"\n".join(lines[:first] + notice + lines[first:])


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] not in ([], ["--check"]):
        sys.exit(__doc__)
    missing = []
    for rel in sorted(tracked_files()):
        path = os.path.join(ROOT, rel)
        with open(path, "rb") as f:
            data = f.read()
        leader = comment(rel, data[:2])
        if leader is None:
            continue
        if has_notice(data):
            continue
        missing.append(rel)
        if not check:
            with open(path, "wb") as f:
                f.write(with_notice(data, leader))
    if check and missing:
        print("source files without the licence notice (python3 scripts/licence_notices.py adds it):")
        for rel in missing:
            print("  " + rel)
        sys.exit(1)
    if not check:
        print("licence notice added to %d file(s)" % len(missing))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

"""Draws the avatar plug-in's icon (resource 107): one 16x16 image with a
256-colour palette, written as a Windows .ico file.

The picture: a framed portrait (head and shoulders) with a small clock hand
in the corner, for "the history of a contact's pictures". Run it again after
changing the drawing; the build uses the committed file.

    python3 scripts/make_facetrove_icon.py [facetrove/res/avatar.ico]
"""
import os
import struct
import sys

SIZE = 16

# The picture, one character per pixel; "." is transparent.
DRAWING = [
    "................",
    ".FFFFFFFFFFFFFF.",
    ".FbbbbbbbbbbbbF.",
    ".FbbbbhhhhbbbbF.",
    ".FbbbhhhhhhbbbF.",
    ".FbbbhsssshbbbF.",
    ".FbbbsessesbbbF.",
    ".FbbbssssssbbbF.",
    ".FbbbbssssbbbbF.",
    ".FbbbbbssbbbbbF.",
    ".FbbgggggggwwwF.",
    ".FbgggggggwwkwF.",
    ".FbggggggwwwkwF.",
    ".FbgggggggwwkkF.",
    ".FFFFFFFFFFFFFF.",
    "................",
]

# Colours of the drawing (red, green, blue).
COLOURS = {
    "F": (0x1F, 0x3A, 0x6E),  # frame, dark blue
    "b": (0xAD, 0xCE, 0xF7),  # background, the popup's default light blue
    "h": (0x5A, 0x3A, 0x1E),  # hair
    "s": (0xF2, 0xC2, 0x95),  # skin
    "e": (0x20, 0x20, 0x20),  # eyes
    "g": (0x2E, 0x8B, 0x57),  # shirt
    "w": (0xFF, 0xFF, 0xFF),  # clock face
    "k": (0x00, 0x00, 0x00),  # clock hand
}


def palette():
    """A 256-entry palette: the drawing's colours first, then a 6x6x6 colour
    cube and a grey ramp to fill the table."""
    entries = [(0, 0, 0)] + list(COLOURS.values())
    for r in range(6):
        for g in range(6):
            for b in range(6):
                entries.append((r * 51, g * 51, b * 51))
    grey = 8
    while len(entries) < 256:
        entries.append((grey, grey, grey))
        grey = (grey + 10) % 256
    return entries[:256]


def icon_bytes():
    assert len(DRAWING) == SIZE and all(len(row) == SIZE for row in DRAWING)
    table = palette()
    index = {key: table.index(rgb) for key, rgb in COLOURS.items()}

    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in table)
    # Rows are stored bottom-up; 16 bytes a row is already 32-bit aligned.
    pixels = b"".join(bytes(index.get(ch, 0) for ch in row) for row in reversed(DRAWING))
    mask = b""
    for row in reversed(DRAWING):
        bits = 0
        for x, ch in enumerate(row):
            if ch == ".":
                bits |= 1 << (15 - x)
        mask += struct.pack(">H", bits) + b"\0\0"  # each mask row padded to 4 bytes
    image = header + colours + pixels + mask

    directory = struct.pack("<HHH", 0, 1, 1)
    # width, height, colour count (0: 256), reserved, planes, bit count, size, offset
    directory += struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "facetrove", "res", "avatar.ico")
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    with open(target, "wb") as f:
        f.write(icon_bytes())
    print("wrote", os.path.normpath(target))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

"""Draws the import command's menu icon (resource 1001): a ledger with a
green arrow going into it, 16 x 16 pixels in the 16 standard colours.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# One character per pixel; "." is transparent.
COLOURS = {"k": 0, "g": 2, "G": 10, "n": 4, "s": 7, "d": 8, "w": 15}
PICTURE = [
    ".......gG.......",
    ".......gG.......",
    ".......gG.......",
    ".....ggggGG.....",
    "......ggGG......",
    ".......gG.......",
    "..nnnnnnnnnnnn..",
    ".nwwwwwwwwwwwwn.",
    ".nwddddddddddwn.",
    ".nwwwwwwwwwwwwn.",
    ".nwddddddddddwn.",
    ".nwwwwwwwwwwwwn.",
    ".nwddddddwwwwwn.",
    ".nwwwwwwwwwwwwn.",
    ".nnnnnnnnnnnnnnk",
    "..kkkkkkkkkkkkkk",
]


def icon_bytes():
    size = 16
    assert len(PICTURE) == size and all(len(row) == size for row in PICTURE)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(PICTURE):  # bitmaps are stored bottom-up
        indices = [COLOURS.get(ch, 0) for ch in row]
        for i in range(0, size, 2):
            xor.append(indices[i] << 4 | indices[i + 1])
        bits = 0
        for ch in row:
            bits = bits << 1 | (1 if ch == "." else 0)
        mask += struct.pack(">H", bits) + b"\0\0"  # rows padded to 4 bytes
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as f:
        f.write(icon_bytes())


if __name__ == "__main__":
    main()

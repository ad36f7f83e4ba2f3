#!/usr/bin/env python3
"""Draws the two command bitmaps, LOKSET and ADDUNIT: 16 x 16, 16 colours (4 bits per pixel).

The top-left pixel is teal, the colour the host makes transparent. Run from anywhere; the .bmp
files are written beside this script. The output is byte-for-byte reproducible.
"""
import os
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# One character per pixel: '.' teal background, 'k' black, 'w' white, 's' silver, 'g' gray,
# 'n' navy, 'b' blue, 'a' aqua, 'G' green, 'L' lime, 'y' yellow, 'o' olive.
COLOURS = {'.': 6, 'k': 0, 'w': 15, 's': 7, 'g': 8, 'n': 4, 'b': 12, 'a': 14,
           'G': 2, 'L': 10, 'y': 11, 'o': 3}

# A page of source under a magnifying glass.
LOKSET = [
    "................",
    ".kkkkkkkk.......",
    ".kwwwwwwkk......",
    ".kwnnnwwkwk.....",
    ".kwwwwwwkkkk....",
    ".kwnnnnkkkkw....",
    ".kwwwwkaaaakk...",
    ".kwnnkawwaaak...",
    ".kwwwkawaaaak...",
    ".kwnnkaaaaaak...",
    ".kwwwwkaaaakk...",
    ".kwnnnnkkkkoo...",
    ".kwwwwwwwwwwoo..",
    ".kkkkkkkkkkk.oo.",
    "..............oo",
    "................",
]

# A unit page with a green plus.
ADDUNIT = [
    "................",
    ".kkkkkkkk.......",
    ".kwwwwwwkk......",
    ".kwnnnwwkwk.....",
    ".kwwwwwwkkkk....",
    ".kwnnnnnnnwk....",
    ".kwwwwwwwwwk....",
    ".kwnnnnnkkkk....",
    ".kwwwwwwkLLk....",
    ".kwnnnkkkLLkkk..",
    ".kwwwwkLLLLLLk..",
    ".kwnnnkLLLLLLk..",
    ".kwwwwkkkLLkkk..",
    ".kkkkkkkkLLk....",
    ".........kkk....",
    "................",
]


def bmp(rows):
    assert len(rows) == 16 and all(len(r) == 16 for r in rows)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        idx = [COLOURS[c] for c in row]
        for x in range(0, 16, 2):
            pixels.append(idx[x] << 4 | idx[x + 1])
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    info = struct.pack('<IiiHHIIiiII', 40, 16, 16, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return header + info + palette + bytes(pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, rows in (("Lokset.bmp", LOKSET), ("AddUnit.bmp", ADDUNIT)):
        with open(os.path.join(here, name), 'wb') as f:
            f.write(bmp(rows))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Draws the web shortcut's icon (a white cross on the controller's blue disc) and writes it as
an .ico file of exactly one 64 x 64 image in 32 bits: 16958 bytes, the layout the controller
writes out byte for byte as favicon.ico.

Usage: make_favicon.py OUTPUT.ico
"""
import struct
import sys

SIZE = 64
BLUE = (0x1f, 0x5f, 0xbf)
DARK = (0x10, 0x30, 0x70)
WHITE = (0xff, 0xff, 0xff)


def colour(x, y):
    """(r, g, b) of the picture at (x, y), or None where it is transparent."""
    c = (SIZE - 1) / 2.0
    u, v = (x - c) / (SIZE / 2.0), (y - c) / (SIZE / 2.0)
    r2 = u * u + v * v
    if r2 > 1.0:
        return None
    if r2 > 0.86:
        return DARK
    if (abs(u) <= 0.16 and abs(v) <= 0.56) or (abs(v) <= 0.16 and abs(u) <= 0.56):
        return WHITE
    return BLUE


def icon():
    pixels = b""
    mask = b""
    for y in reversed(range(SIZE)):  # bottom row first
        bits = bytearray(SIZE // 8)
        for x in range(SIZE):
            rgb = colour(x, y)
            if rgb is None:
                pixels += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = rgb
                pixels += bytes((b, g, r, 255))
        mask += bytes(bits)
    # Height counts the colour image and the mask.
    image = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    image += pixels + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 0, 32, len(image), 6 + 16)
    return header + entry + image


def main():
    data = icon()
    assert len(data) == 16958, len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()

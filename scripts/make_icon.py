#!/usr/bin/env python3
"""Draws the controller's icon (a white notice sheet on a blue disc) and writes it as an .ico
with nine images: 256 (PNG), 48, 32, 16 in 256 colours; 256 (PNG), 64, 48, 32, 16 in 32-bit.

Usage: make_icon.py OUTPUT.ico          the controller's icon
       make_icon.py --single32 OUTPUT.ico  one 32 x 32 image in 32-bit colour (the viewer's)
"""
import struct
import sys
import zlib

BLUE = (0x1f, 0x5f, 0xbf)
DARK = (0x10, 0x30, 0x70)
WHITE = (0xff, 0xff, 0xff)
PALETTE = [(0, 0, 0), BLUE, DARK, WHITE] + [(0, 0, 0)] * 252


def pixel(x, y, size):
    """Palette index of the picture at (x, y), or None where it is transparent."""
    c = (size - 1) / 2.0
    u, v = (x - c) / (size / 2.0), (y - c) / (size / 2.0)
    r2 = u * u + v * v
    if r2 > 1.0:
        return None
    if r2 > 0.86:
        return 2
    if -0.38 <= u <= 0.38 and -0.5 <= v <= 0.5:
        if -0.22 <= u <= 0.22 and (abs(v + 0.25) < 0.05 or abs(v) < 0.05 or abs(v - 0.25) < 0.05):
            return 1
        return 3
    return 1


def rgba(index):
    if index is None:
        return (0, 0, 0, 0)
    r, g, b = PALETTE[index]
    return (r, g, b, 255)


def png(size, paletted):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b""
    for y in range(size):
        rows += b"\0"
        for x in range(size):
            i = pixel(x, y, size)
            rows += bytes([0 if i is None else i]) if paletted else bytes(rgba(i))
    header = struct.pack(">IIBBBBB", size, size, 8, 3 if paletted else 6, 0, 0, 0)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if paletted:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
        out += chunk(b"tRNS", b"\0")  # index 0 is transparent
    return out + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def dib(size, bits):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    data = header
    if bits == 8:
        data += b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    for y in reversed(range(size)):
        row = b""
        for x in range(size):
            i = pixel(x, y, size)
            if bits == 8:
                row += bytes([0 if i is None else i])
            else:
                r, g, b, a = rgba(i)
                row += bytes((b, g, r, a))
        data += row + b"\0" * ((-len(row)) % 4)
    for y in reversed(range(size)):
        bitsrow = bytearray((size + 7) // 8)
        for x in range(size):
            if pixel(x, y, size) is None:
                bitsrow[x // 8] |= 0x80 >> (x % 8)
        data += bytes(bitsrow) + b"\0" * ((-len(bitsrow)) % 4)
    return data


def main():
    if sys.argv[1] == "--single32":
        del sys.argv[1]
        images = [(32, 32, dib(32, 32))]
    else:
        images = [(256, 8, png(256, True)), (48, 8, dib(48, 8)), (32, 8, dib(32, 8)),
                  (16, 8, dib(16, 8)),
                  (256, 32, png(256, False)), (64, 32, dib(64, 32)), (48, 32, dib(48, 32)),
                  (32, 32, dib(32, 32)), (16, 32, dib(16, 32))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws Quorvel's icon for the Linux desktop: the speed gauge of resources/MainIcon.ico, as
PNG files in the hicolor theme's layout, smooth at every size.

The 32 x 32 exe icon (tools/make-icon.py) gives the shapes: its pixel grid is the unit here, and
each PNG pixel is the average of 5 x 5 samples of those shapes, so the menu shows the same
gauge as the window's title bar, without its staircase edges. The palette is read from
resources/MainIcon.ico itself.

Usage: tools/make-png-icons.py ICO OUT_DIR NAME [SIZE ...]
writes OUT_DIR/SIZExSIZE/apps/NAME.png for each SIZE (16 32 48 64 128 256 when none is given).
"""
import math
import os
import struct
import sys
import zlib

# Where the palette's named colours sit (make-icon.py).
RIM, FACE, NEEDLE, SLOW, FAST, HUB = 1, 2, 3, 4, 5, 6
CX, CY = 16.0, 18.0  # make-icon.py's centre (15.5, 17.5) between pixel centres, as a point


def read_palette(ico):
    """The RGB colours of the icon's 256-colour palette."""
    data = open(ico, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count < 1:
        sys.exit(f"{ico}: not an icon file")
    offset = struct.unpack_from("<I", data, 6 + 12)[0]
    header_size, _, _, _, bits = struct.unpack_from("<IiiHH", data, offset)
    if bits != 8:
        sys.exit(f"{ico}: expected an 8-bit icon, found {bits} bits")
    table = data[offset + header_size:offset + header_size + 256 * 4]
    return [(table[i + 2], table[i + 1], table[i]) for i in range(0, len(table), 4)]


def shape_at(x, y):
    """The palette index at a point in the 32-unit grid, or 0 outside the gauge."""
    d = math.hypot(x - CX, y - CY)
    colour = 0
    if d <= 15.0:
        colour = RIM
    if d <= 13.5:
        colour = FACE
    angle = math.degrees(math.atan2(CY - y, x - CX))
    if 9.75 <= d <= 12.75 and -30 <= angle <= 210:
        colour = SLOW if angle > 90 else FAST
    # The needle: from the hub 11 units towards the upper right, 2 units wide.
    ux, uy = math.cos(math.radians(50)), -math.sin(math.radians(50))
    along = (x - CX) * ux + (y - CY) * uy
    across = abs((x - CX) * uy - (y - CY) * ux)
    if 0 <= along <= 11.0 and across <= 1.0:
        colour = NEEDLE
    if d <= 2.75:
        colour = HUB
    return colour


def render(size, palette, samples=5):
    """RGBA rows of the gauge at size x size pixels."""
    scale = 32.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    index = shape_at((px + (sx + 0.5) / samples) * scale,
                                     (py + (sy + 0.5) / samples) * scale)
                    if index:
                        cr, cg, cb = palette[index]
                        r, g, b, a = r + cr, g + cg, b + cb, a + 1
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a),
                              round(255 * a / samples ** 2)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().split("\n\n")[-1])
    ico, out, name = sys.argv[1:4]
    sizes = [int(s) for s in sys.argv[4:]] or [16, 32, 48, 64, 128, 256]
    palette = read_palette(ico)
    for size in sizes:
        folder = os.path.join(out, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(size, render(size, palette)))


if __name__ == "__main__":
    main()

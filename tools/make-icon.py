#!/usr/bin/env python3
"""Draws Quorvel's icon, a speed gauge, as a 32 x 32 icon with a 256-colour palette and its mask.

Usage: tools/make-icon.py resources/MainIcon.ico
"""
import math
import struct
import sys

SIZE = 32
# Palette: 0 transparent black, then a few named colours; the rest of the 256 entries stay black.
palette = [(0, 0, 0)] * 256
palette[1] = (32, 32, 48)      # rim
palette[2] = (236, 236, 228)   # dial face
palette[3] = (200, 40, 30)     # needle
palette[4] = (40, 140, 60)     # slow arc
palette[5] = (230, 170, 30)    # fast arc
palette[6] = (60, 60, 70)      # hub

pixels = [[0] * SIZE for _ in range(SIZE)]
cx, cy = 15.5, 17.5
for y in range(SIZE):
    for x in range(SIZE):
        d = math.hypot(x - cx, y - cy)
        if d <= 15.0:
            pixels[y][x] = 1
        if d <= 13.5:
            pixels[y][x] = 2
        angle = math.degrees(math.atan2(cy - y, x - cx))
        if 10.0 <= d <= 12.5 and -30 <= angle <= 210:
            pixels[y][x] = 4 if angle > 90 else 5
# The needle, from the hub towards the upper right.
for i in range(0, 110):
    t = i / 10.0
    x = int(round(cx + t * math.cos(math.radians(50))))
    y = int(round(cy - t * math.sin(math.radians(50))))
    pixels[y][x] = pixels[y][x + 1] = 3
for y in range(SIZE):
    for x in range(SIZE):
        if math.hypot(x - cx, y - cy) <= 2.5:
            pixels[y][x] = 6

header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, SIZE * SIZE + SIZE * 4, 0, 0, 0, 0)
pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in palette)
xor = b"".join(bytes(pixels[y]) for y in reversed(range(SIZE)))
mask = b""
for y in reversed(range(SIZE)):
    bits = 0
    for x in range(SIZE):
        bits = (bits << 1) | (1 if pixels[y][x] == 0 else 0)
    mask += struct.pack(">I", bits)
image = header + pal + xor + mask
assert len(image) == 2216, len(image)

icondir = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
with open(sys.argv[1], "wb") as f:
    f.write(icondir + entry + image)

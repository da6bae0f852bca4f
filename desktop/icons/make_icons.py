#!/usr/bin/env python3
"""Draws Vorn's mark (a small circle with two lines spreading towards the lower right, on a
rounded dark square) as RGBA PNG files: 32x32.png for the tray and the window icons. Run it again
after changing the drawing; the PNG files are committed, so the build needs no Python."""

import math
import struct
import zlib
from pathlib import Path

BACKGROUND = (0x1B, 0x1E, 0x26)
ACCENT = (0x7A, 0xA2, 0xF7)
SIZES = (16, 32, 64, 128, 256)
SUPERSAMPLING = 4


def rounded_square(x, y, inset=0.03, radius=0.22):
    """True when (x, y) in the unit square lies inside the rounded square."""
    low, high = inset + radius, 1 - inset - radius
    dx = max(low - x, 0, x - high)
    dy = max(low - y, 0, y - high)
    return dx * dx + dy * dy <= radius * radius


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def mark(x, y):
    """True when (x, y) lies on the accent drawing."""
    cx, cy = 0.32, 0.32
    if math.hypot(x - cx, y - cy) <= 0.12:
        return True
    width = 0.075
    return (segment_distance(x, y, cx, cy, 0.80, 0.58) <= width
            or segment_distance(x, y, cx, cy, 0.58, 0.80) <= width)


def render(size):
    rows = []
    for row in range(size):
        line = bytearray([0])  # PNG filter type 0 for each row
        for column in range(size):
            covered = accent = 0
            for sy in range(SUPERSAMPLING):
                for sx in range(SUPERSAMPLING):
                    x = (column + (sx + 0.5) / SUPERSAMPLING) / size
                    y = (row + (sy + 0.5) / SUPERSAMPLING) / size
                    if rounded_square(x, y):
                        covered += 1
                        accent += mark(x, y)
            samples = SUPERSAMPLING * SUPERSAMPLING
            alpha = covered / samples
            share = accent / covered if covered else 0
            color = [round(b + (a - b) * share) for a, b in zip(ACCENT, BACKGROUND)]
            line += bytes(color + [round(alpha * 255)])
        rows.append(bytes(line))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8 bits per channel, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    folder = Path(__file__).resolve().parent
    for size in SIZES:
        (folder / f"{size}x{size}.png").write_bytes(png(size, render(size)))


if __name__ == "__main__":
    main()

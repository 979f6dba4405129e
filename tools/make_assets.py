#!/usr/bin/env python3
"""Draws the interface images into data/assets (standard library only).

Run from anywhere: python3 tools/make_assets.py [output folder]
Every image is RGBA, antialiased by 4 x 4 supersampling, written deterministically.
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 4
WHITE = (255, 255, 255)
ORANGE = (252, 64, 0)


def write_png(path, width, height, rows):
    """rows: list of bytes objects, RGBA, top row first."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) or None at a sample point; returns RGBA rows."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(height):
        row = bytearray()
        for px in range(width):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c is not None:
                        alpha = c[3] / 255.0
                        r += c[0] * alpha
                        g += c[1] * alpha
                        b += c[2] * alpha
                        a += alpha
            if a > 0:
                # Colour is stored straight (not premultiplied), alpha is the coverage.
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(bytes(row))
    return rows


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def stroke(points, half_width, color):
    """A polyline with round joins and caps."""
    segments = list(zip(points, points[1:]))

    def shade(x, y):
        for (ax, ay), (bx, by) in segments:
            if segment_distance(x, y, ax, ay, bx, by) <= half_width:
                return color + (255,)
        return None
    return shade


def rounded_box(x0, y0, x1, y1, radius, px, py):
    """Whether (px, py) lies in the box with rounded corners."""
    if not (x0 <= px <= x1 and y0 <= py <= y1):
        return False
    cx = min(max(px, x0 + radius), x1 - radius)
    cy = min(max(py, y0 + radius), y1 - radius)
    return math.hypot(px - cx, py - cy) <= radius


def check_mark():
    # A thick tick: short stroke down to the right, long stroke up to the right.
    return 64, 64, stroke([(13, 33), (26, 47), (51, 17)], 4.5, WHITE)


def add_icon():
    s = 42
    shade_h = stroke([(9, s / 2), (s - 9, s / 2)], 3, WHITE)
    shade_v = stroke([(s / 2, 9), (s / 2, s - 9)], 3, WHITE)
    return s, s, lambda x, y: shade_h(x, y) or shade_v(x, y)


def delete_icon():
    s = 42
    a = stroke([(11, 11), (s - 11, s - 11)], 2.6, WHITE)
    b = stroke([(s - 11, 11), (11, s - 11)], 2.6, WHITE)
    return s, s, lambda x, y: a(x, y) or b(x, y)


def section_icon():
    # An orange rounded tile with a white "T": the mark of a typesetter's block.
    s = 44
    bar = stroke([(13, 14), (31, 14)], 3, WHITE)
    stem = stroke([(22, 14), (22, 32)], 3, WHITE)

    def shade(x, y):
        if not rounded_box(2, 2, s - 2, s - 2, 7, x, y):
            return None
        return bar(x, y) or stem(x, y) or ORANGE + (255,)
    return s, s, shade


LETTERS = {
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
}


def title_picture(name="RIVOZEVOVO"):
    # Each letter is a 5 x 7 grid of rounded tiles, like glyphs set into a picture;
    # the colour runs from orange at the left to warm yellow at the right.
    cell, gap, margin = 16, 3, 24
    cols = len(name) * 6 - 1
    width = margin * 2 + cols * cell
    height = margin * 2 + 7 * cell + 14
    underline_y = margin + 7 * cell + 10

    def color_at(x):
        t = min(1.0, max(0.0, (x - margin) / (cols * cell)))
        return (252, round(64 + t * 150), round(t * 40))

    def shade(x, y):
        gx = int((x - margin) // cell)
        gy = int((y - margin) // cell)
        if 0 <= gx < cols and 0 <= gy < 7 and gx % 6 != 5:
            pattern = LETTERS[name[gx // 6]]
            if pattern[gy][gx % 6] == "#":
                x0 = margin + gx * cell + gap / 2
                y0 = margin + gy * cell + gap / 2
                if rounded_box(x0, y0, x0 + cell - gap, y0 + cell - gap, 3, x, y):
                    return color_at(x) + (255,)
        if underline_y <= y <= underline_y + 3 and margin <= x <= width - margin:
            return (255, 255, 255, 200)
        return None
    return width, height, shade


IMAGES = {
    "check.png": check_mark,
    "add.png": add_icon,
    "del.png": delete_icon,
    "ico01.png": section_icon,
    "title.png": title_picture,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "assets")
    os.makedirs(out, exist_ok=True)
    for name, make in IMAGES.items():
        width, height, shade = make()
        write_png(os.path.join(out, name), width, height, render(width, height, shade))
        print(f"{name}: {width} x {height}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the lobby's rank pictures (24 x 24 RGBA PNG) into assets/ombrix/ranks/24.

rank0..rank2: one to three green chevrons on a dark plate; rank3..rank5: one
to three gold chevrons; rank6: a gold star; rank7: a gold star in a ring;
rank_unknown: a grey plate. Only the standard library is used, so the
pictures can be drawn again on any machine:  tools/draw-rank-icons.py
"""
import math
import os
import struct
import zlib

SIZE = 24
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "assets", "ombrix", "ranks", "24")

GREEN = (120, 220, 90, 255)
GOLD = (250, 200, 60, 255)
PLATE = (30, 40, 48, 255)
EDGE = (90, 110, 120, 255)
GREY = (140, 140, 140, 255)


def blank():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def plate(img, colour=PLATE):
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
            if d <= 11.0:
                img[y][x] = EDGE if d > 10.0 else colour


def chevron(img, top, colour):
    # A "V" two pixels thick, 14 pixels wide, opening upward.
    for x in range(5, 19):
        depth = 5 - abs(x + 0.5 - 12) * 5 / 7
        for t in range(3):
            y = int(top + depth + t)
            if 0 <= y < SIZE:
                img[y][x] = colour


def star(img, colour, radius=8.0):
    cx = cy = SIZE / 2
    points = []
    for i in range(10):
        r = radius if i % 2 == 0 else radius * 0.45
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    for y in range(SIZE):
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            inside = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    inside = not inside
                j = i
            if inside:
                img[y][x] = colour


def ring(img, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
            if 10.0 < d <= 11.5:
                img[y][x] = colour


def write_png(path, img):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for rank in range(8):
        img = blank()
        plate(img)
        if rank < 6:
            count = rank % 3 + 1
            colour = GREEN if rank < 3 else GOLD
            top = 12 - 3 * count
            for i in range(count):
                chevron(img, top + 4 * i, colour)
        else:
            star(img, GOLD, 7.5 if rank == 6 else 6.5)
            if rank == 7:
                ring(img, GOLD)
        write_png(os.path.join(OUT, "rank%d.png" % rank), img)
    img = blank()
    plate(img, GREY)
    write_png(os.path.join(OUT, "rank_unknown.png"), img)


if __name__ == "__main__":
    main()

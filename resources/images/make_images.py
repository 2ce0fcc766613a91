#!/usr/bin/env python3
"""Draws the frame's button strip and the open-index glyph as 24-bit BMP files.

frame-buttons.bmp: twelve 32 x 32 images side by side: OK, Undo, Info and
Registry, each normal then hot (brighter field), then four spare images.
open-index.bmp: the 14 x 14 page glyph of the gallery window's open-index
button. Run it from this folder; the files are kept in the repository.
"""
import math
import struct


def bmp(path, width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def field(hot):
    return (255, 244, 200) if hot else (237, 242, 252)


def ok(x, y):
    # A check mark.
    d1 = abs((y - 18) - (x - 8))  # down stroke from (8,18) to (13,23)
    d2 = abs((y - 23) + (x - 13))  # up stroke from (13,23) to (25,11)
    return (8 <= x <= 13 and d1 <= 1.5) or (13 <= x <= 25 and d2 <= 1.5), (20, 140, 40)


def undo(x, y):
    # A three-quarter circle with an arrow head.
    r = math.hypot(x - 16, y - 17)
    angle = math.degrees(math.atan2(y - 17, x - 16))
    arc = 7.5 <= r <= 10 and not (-150 < angle < -90)
    head = 4 <= x <= 11 and 3 <= y <= 10 and (x - 4) + (y - 3) <= 8
    return arc or head, (200, 90, 20)


def info(x, y):
    r = math.hypot(x - 16, y - 16)
    if r <= 12:
        if 14 <= x <= 17 and (8 <= y <= 10 or 13 <= y <= 23):
            return True, (255, 255, 255)
        return True, (40, 90, 200)
    return False, None


def registry(x, y):
    # Three stacked blocks.
    for top in (6, 13, 20):
        if 7 <= x <= 24 and top <= y <= top + 5:
            edge = x in (7, 24) or y in (top, top + 5)
            return True, (60, 60, 120) if edge else (140, 170, 230)
    return False, None


def spare(x, y):
    return False, None


def strip(x, y):
    index, px = divmod(x, 32)
    draw = [ok, undo, info, registry, spare, spare][index // 2] if index < 12 else spare
    hot = index % 2 == 1 and index < 8
    inside, colour = draw(px, y)
    if inside:
        return colour
    if px in (0, 31) or y in (0, 31):
        return (140, 170, 230)
    return field(hot)


def page(x, y):
    if 2 <= x <= 11 and 1 <= y <= 12:
        if x in (2, 11) or y in (1, 12):
            return (40, 60, 120)
        if y in (4, 6, 8, 10) and 4 <= x <= 9:
            return (40, 90, 200)
        return (255, 255, 255)
    return (237, 242, 252)


if __name__ == "__main__":
    bmp("frame-buttons.bmp", 32 * 12, 32, strip)
    bmp("open-index.bmp", 14, 14, page)

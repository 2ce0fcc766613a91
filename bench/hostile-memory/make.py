#!/usr/bin/env python3
# Writes the hostile pictures of the memory benchmark into a folder, one
# sub-folder per case: small files that claim a lot, and large files that
# hold little. Large files are sparse where the file system allows.
import os, struct, subprocess, sys

out = sys.argv[1]
copies = int(sys.argv[2]) if len(sys.argv) > 2 else 1


def case(name):
    path = os.path.join(out, name)
    os.makedirs(path, exist_ok=True)
    return path


def put(folder, base, data):
    for i in range(copies):
        with open(os.path.join(folder, "%s%02d%s" % (base[0], i, base[1])), "wb") as f:
            f.write(data)


def rle8_bmp(width, height):
    table = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256))
    pixels = b"\x00\x01"  # end of bitmap at once: every pixel index 0
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
    return header + info + table + pixels


def big_screen_gif(width, height):
    data = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    # One frame as large as the screen whose data ends at once (clear, 0,
    # end; code size 2): the rest of its pixels stay 0.
    data += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02\x02\x44\x01\x00"
    return data + b";"


def ppm_pipe(width, height, flat=False):
    # A smooth picture, row by row, so no full copy is ever in memory here.
    yield b"P6\n%d %d\n255\n" % (width, height)
    if flat:
        line = b"\x80" * (width * 3)
        for y in range(height):
            yield line
        return
    row = bytes((x * 255 // max(width - 1, 1)) for x in range(width))
    for y in range(height):
        g = y * 255 // max(height - 1, 1)
        line = bytearray(width * 3)
        line[0::3] = row
        line[1::3] = bytes([g]) * width
        line[2::3] = row[::-1]
        yield bytes(line)


def cjpeg(width, height, args, flat=False):
    p = subprocess.Popen(["cjpeg"] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    import threading
    result = []
    t = threading.Thread(target=lambda: result.append(p.stdout.read()))
    t.start()
    for chunk in ppm_pipe(width, height, flat):
        p.stdin.write(chunk)
    p.stdin.close()
    t.join()
    p.wait()
    return result[0]


def repeat_last_scan(jpeg, repeats):
    last = jpeg.rfind(b"\xff\xda")
    scan = jpeg[last:-2]
    return jpeg[:-2] + scan * repeats + b"\xff\xd9"


def sparse(folder, base, size, head=b""):
    for i in range(copies):
        with open(os.path.join(folder, "%s%02d%s" % (base[0], i, base[1])), "wb") as f:
            f.write(head)
            f.truncate(size)


put(case("rle8-16384x16384"), ("rle", ".bmp"), rle8_bmp(16384, 16384))
put(case("rle8-1x268435456"), ("tall", ".bmp"), rle8_bmp(1, 268435456))
put(case("gif-screen-16384x8191"), ("screen", ".gif"), big_screen_gif(16384, 8191))
put(case("progressive-16384x16384"), ("prog", ".jpg"),
    cjpeg(16384, 16384, ["-progressive", "-sample", "1x1", "-quality", "75"]))
put(case("repeated-scans"), ("scans", ".jpg"),
    repeat_last_scan(cjpeg(4096, 4096, ["-progressive", "-quality", "75"], flat=True), 10000))
sparse(case("sparse-1GiB"), ("huge", ".jpg"), 1 << 30)
sparse(case("padded-64x48-1GiB"), ("padded", ".jpg"), 1 << 30, cjpeg(64, 48, ["-quality", "90"]))

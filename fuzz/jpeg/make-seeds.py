#!/usr/bin/python3
# Writes the JPEG fuzz seeds: small files of each kind the wrapper meets
# (subsampling, grayscale, progressive, CMYK, comment, restart markers).
import io
import os
import sys

from PIL import Image, ImageDraw

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "seeds")
os.makedirs(out, exist_ok=True)


def picture(width, height, mode="RGB"):
    image = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(image)
    for i in range(0, width, 3):
        draw.line([(i, 0), (width - i, height)], fill=((i * 7) % 256, (i * 13) % 256, (i * 29) % 256))
    return image if mode == "RGB" else image.convert(mode)


seeds = {
    "baseline-420.jpg": (picture(17, 13), dict(quality=75)),
    "baseline-444.jpg": (picture(9, 23), dict(quality=90, subsampling=0)),
    "baseline-422.jpg": (picture(33, 8), dict(quality=50, subsampling=1)),
    "gray.jpg": (picture(15, 15, "L"), dict(quality=80)),
    "progressive.jpg": (picture(24, 18), dict(quality=70, progressive=True)),
    "cmyk.jpg": (picture(12, 10, "CMYK"), dict(quality=85)),
    "comment.jpg": (picture(5, 3), dict(quality=60, comment=b"made by the seed script")),
    "one-pixel.jpg": (picture(1, 1), dict(quality=95)),
    "optimized.jpg": (picture(40, 30), dict(quality=40, optimize=True)),
    "wide.jpg": (picture(200, 2), dict(quality=30)),
}
for name, (image, options) in seeds.items():
    data = io.BytesIO()
    image.save(data, "JPEG", **options)
    with open(os.path.join(out, name), "wb") as f:
        f.write(data.getvalue())

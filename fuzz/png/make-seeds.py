#!/usr/bin/python3
# Writes the seeds of the png and webp fuzz targets (Pillow).
import os
import sys
from PIL import Image, ImageDraw

root = os.path.dirname(os.path.abspath(__file__))
png = os.path.join(root, "seeds")
webp = os.path.join(root, "..", "webp", "seeds")
os.makedirs(png, exist_ok=True)
os.makedirs(webp, exist_ok=True)

rgba = Image.new("RGBA", (24, 16), (0, 0, 0, 0))
ImageDraw.Draw(rgba).ellipse((2, 2, 21, 13), fill=(200, 30, 30, 255))
rgba.save(os.path.join(png, "rgba.png"))
rgba.convert("RGB").save(os.path.join(png, "rgb.png"))
rgba.convert("LA").save(os.path.join(png, "grey-alpha.png"))
rgba.convert("L").save(os.path.join(png, "grey.png"))
rgba.convert("1").save(os.path.join(png, "mono.png"))
Image.new("I;16", (9, 7), 40000).save(os.path.join(png, "deep.png"))
p = rgba.convert("RGB").quantize(8)
p.save(os.path.join(png, "palette-trns.png"), transparency=0)
p.save(os.path.join(png, "palette.png"))
rgba.save(os.path.join(webp, "lossless.webp"), lossless=True)
rgba.save(os.path.join(webp, "lossy-alpha.webp"), quality=50)
rgba.convert("RGB").save(os.path.join(webp, "lossy.webp"), quality=50)
frames = [Image.new("RGB", (8, 8), c) for c in ((255, 0, 0), (0, 255, 0))]
frames[0].save(os.path.join(webp, "animated.webp"), save_all=True, append_images=frames[1:], duration=100)
# An interlaced one (Pillow writes none).
os.system("convert '%s' -interlace PNG '%s'" % (os.path.join(png, "rgb.png"), os.path.join(png, "interlaced.png")))

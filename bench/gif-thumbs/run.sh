#!/usr/bin/env bash
# GIF thumbnails, in one run, on three pictures: the samples' gradient
# (640 x 480), a photo made a GIF (ImageMagick, 256 colours, dithered) and a
# 24-frame animation (Pillow): quarnet gallery (a palette of its own,
# dithered, every frame) against --exact (the module's: the first frame on
# the 216-colour cube) and gifsicle --resize (same size, its default
# filter, colours kept by gifsicle's own reduction). For each: bytes,
# frames, and the RMSE (0 to 1) of the first frame against vipsthumbnail's
# Lanczos of the source's first frame (the smoothest the size allows).
# Target: the thumbnail at most 3 times the bytes of --exact's (on an
# animation: of the same frames on the cube), the RMSE well below --exact's.
#   bench/gif-thumbs/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/gif-thumbs"
. "$here/../common.sh"
ensure_packages mate-backgrounds libvips-tools imagemagick gifsicle python3-pil

rm -rf "$work"
mkdir -p "$work/in" "$work/out"
cp "$root/samples/pictures/gradient-640.gif" "$work/in/"
convert /usr/share/backgrounds/mate/nature/Garden.jpg -resize 800x600! -colors 256 "$work/in/photo.gif"
/usr/bin/python3 - "$work/in/anim.gif" <<'PY'
import sys
from PIL import Image, ImageDraw
frames = []
for i in range(24):
    im = Image.new("RGB", (480, 360))
    im.putdata([(x * 255 // 479, y * 255 // 359, (i * 10) % 256) for y in range(360) for x in range(480)])
    ImageDraw.Draw(im).ellipse((20 + i * 15, 120, 120 + i * 15, 220), fill=(250, 250, 250))
    frames.append(im.quantize(256, dither=Image.Dither.FLOYDSTEINBERG))
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=80, loop=0)
PY
"$build/bin/quarnet" gallery -q "$work/in"
cp -r "$work/in/Thumb" "$work/ours"
"$build/bin/quarnet" gallery -q --exact "$work/in"
cp -r "$work/in/Thumb" "$work/exact"

rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
printf '%-18s %-9s %8s %7s %8s\n' picture maker bytes frames rmse
for f in gradient-640 photo anim; do
    size=$(identify -format '%wx%h\n' "$work/ours/t_$f.gif" | head -1)
    convert "$work/in/$f.gif[0]" "$work/out/$f-source.png"
    vipsthumbnail "$work/out/$f-source.png" --size "${size}!" -o "$work/out/$f-vips.png"
    gifsicle --resize "$size" "$work/in/$f.gif" -o "$work/out/$f-gifsicle.gif"
    for maker in ours exact gifsicle; do
        case $maker in
            gifsicle) file="$work/out/$f-gifsicle.gif" ;;
            *) file="$work/$maker/t_$f.gif" ;;
        esac
        convert "$file[0]" -coalesce "$work/out/$f-$maker.png"
        printf '%-18s %-9s %8d %7d %8.4f\n' "$f ($size)" "$maker" "$(stat -c %s "$file")" \
            "$(identify "$file" | wc -l)" "$(rmse "$work/out/$f-$maker.png" "$work/out/$f-vips.png")"
    done
done

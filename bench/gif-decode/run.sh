#!/usr/bin/env bash
# GIF decoding benchmark, in one run: TGIFImage::LoadFromStream against
# giflib's DGifSlurp on the same files in memory, as decoded pixels per
# second and their ratio, for
#   1. a large noisy picture (1600 x 1200, 256 colours),
#   2. a large interlaced picture (1600 x 1200, 128 colours),
#   3. a set of 200 small pictures (48 x 48 to 120 x 90),
#   4. a 1600 x 1200 picture with flat areas (long strings).
# Installs what it needs (libgif-dev, imagemagick, python3-pil) and caches
# its inputs under bench/work/.
#
#   bench/gif-decode/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Absolute, so that the bench programs' library path holds from anywhere.
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/gif-decode"
rounds="${ROUNDS:-9}"

. "$here/../common.sh"
ensure_packages libgif-dev imagemagick python3-pil g++

lib="$build/lib"
if [ ! -f "$lib/libquarnet_gif.so" ]; then
    echo "no $lib/libquarnet_gif.so: build first (or pass the build folder)" >&2
    exit 1
fi

mkdir -p "$work"
bench="$work/decode_bench"
build_gif_bench "$here/decode_bench.cpp" "$bench" "$lib"

inputs="$work/inputs"
if [ ! -f "$inputs/.complete" ]; then
    rm -rf "$inputs"
    mkdir -p "$inputs/small"
    convert -seed 1 -size 1600x1200 xc: +noise Random -colors 256 "$inputs/noise.gif"
    convert -seed 2 -size 1600x1200 plasma:fractal -colors 128 -interlace GIF "$inputs/interlaced.gif"
    convert -size 1600x1200 gradient:navy-orange -colors 32 -dither None "$inputs/flat.gif"
    /usr/bin/python3 - "$inputs/small" <<'PY'
import random, sys
from PIL import Image
random.seed(3)
for i in range(200):
    w, h = random.randrange(48, 121), random.randrange(48, 91)
    im = Image.new('P', (w, h))
    im.putpalette([random.randrange(256) for _ in range(768)])
    base = random.randrange(200)
    im.putdata([(base + (x // 6) + random.randrange(4)) % 256 for y in range(h) for x in range(w)])
    im.save(f'{sys.argv[1]}/small-{i:03d}.gif')
PY
    touch "$inputs/.complete"
fi

small=$(ls "$inputs"/small/*.gif | paste -sd, -)
echo "== GIF decoding of the same files (best of $rounds rounds)"
"$bench" "$rounds" "noise 1600x1200=$inputs/noise.gif" "interlaced 1600x1200=$inputs/interlaced.gif" \
    "small pictures=$small" "flat 1600x1200=$inputs/flat.gif"

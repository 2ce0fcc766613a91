#!/usr/bin/env bash
# GIF encoding benchmark, in one run:
#   1. encode_bench: Quarnet's LZW encoder against giflib's EGifPutLine on the
#      same frames of colour indices (photos, drawings, noise), into memory;
#   2. the true-colour-to-GIF road: `quarnet gif encode` of a 1024 x 768
#      24-bit BMP (the 216-colour cube, no dithering) against cube_giflib, a
#      C program that maps the same pixels to the same cube and writes them
#      with giflib's EGifPutLine, both as whole processes from file to file
#      (start-up, library loading and page faults included); the two files
#      must be the same bytes.
# Prints the ratios. Installs what it needs (libgif-dev, imagemagick,
# mate-backgrounds) and caches its inputs under bench/work/.
#
#   bench/gif-encode/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Absolute, so that the bench programs' library path holds from anywhere.
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/gif-encode"
rounds="${ROUNDS:-15}"

. "$here/../common.sh"
ensure_packages libgif-dev imagemagick mate-backgrounds g++

quarnet="$build/bin/quarnet"
lib="$build/lib"
if [ ! -x "$quarnet" ] || [ ! -f "$lib/libquarnet_gif.so" ]; then
    echo "no $quarnet or $lib/libquarnet_gif.so: build first (or pass the build folder)" >&2
    exit 1
fi

mkdir -p "$work"
bench="$work/encode_bench"
build_gif_bench "$here/encode_bench.cpp" "$bench" "$lib"
peer="$work/cube_giflib"
if [ ! -x "$peer" ] || [ "$here/cube_giflib.c" -nt "$peer" ]; then
    gcc -O2 -o "$peer" "$here/cube_giflib.c" -lgif
fi

# Inputs, made once: real photographs in 256 colours (dithered, so noisy)
# and on the web cube (flat areas), drawings, a gradient and pure noise.
inputs="$work/inputs"
if [ ! -f "$inputs/.complete" ]; then
    rm -rf "$inputs"
    mkdir -p "$inputs"
    n=0
    for src in /usr/share/backgrounds/mate/nature/*.jpg; do
        base="$(basename "$src" .jpg)"
        convert "$src" -resize 1600x1200! -colors 256 "$inputs/$base-256.gif"
        convert "$src" -resize 1600x1200! -dither None -remap netscape: "$inputs/$base-cube.gif"
        convert "$src" -resize 1024x768! -type TrueColor "BMP3:$inputs/$base.bmp"
        n=$((n + 1))
        ((n >= 4)) && break
    done
    convert logo: -resize 1600x1200! -colors 16 "$inputs/logo-16.gif"
    convert wizard: -resize 800x1000! "$inputs/wizard.gif"
    convert -size 1600x1200 gradient:red-blue -colors 64 "$inputs/gradient-64.gif"
    convert -size 800x600 xc: +noise Random -colors 256 "$inputs/noise-256.gif"
    touch "$inputs/.complete"
fi

echo "== LZW encoding of the same indices (best of $rounds rounds)"
"$bench" "$rounds" "$inputs"/*.gif

# wall seconds of one run of a command
once() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}'
}

echo "== true colour (1024 x 768 BMP) to GIF on the web cube, no dithering (best of $rounds rounds, process wall time)"
out="$work/out"
mkdir -p "$out"
total_q=0
total_g=0
for bmp in "$inputs"/*.bmp; do
    base="$(basename "$bmp" .bmp)"
    # Rounds alternate between the two, so that a busy moment of the
    # machine costs both alike; the best round of each counts.
    q=""
    g=""
    for ((r = 0; r < rounds; r++)); do
        a=$(once "$quarnet" gif encode "$bmp" -o "$out/$base-quarnet.gif")
        b=$(once "$peer" "$bmp" "$out/$base-giflib.gif")
        if [ -z "$q" ] || awk "BEGIN {exit !($a < $q)}"; then q=$a; fi
        if [ -z "$g" ] || awk "BEGIN {exit !($b < $g)}"; then g=$b; fi
    done
    same=no
    cmp -s "$out/$base-quarnet.gif" "$out/$base-giflib.gif" && same=yes
    awk -v n="$base" -v q="$q" -v g="$g" -v s="$same" -v b="$(stat -c %s "$out/$base-quarnet.gif")" \
        'BEGIN {printf "%-20s quarnet %7.4f s   giflib %7.4f s   %8d B, same bytes: %s   quarnet / giflib %.2f\n", n, q, g, b, s, q / g}'
    total_q=$(awk -v a="$total_q" -v b="$q" 'BEGIN {print a + b}')
    total_g=$(awk -v a="$total_g" -v b="$g" 'BEGIN {print a + b}')
done
awk -v q="$total_q" -v g="$total_g" 'BEGIN {printf "all pictures: quarnet %.4f s, giflib %.4f s, quarnet / giflib %.2f (target <= 0.67)\n", q, g, q / g}'

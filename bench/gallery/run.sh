#!/usr/bin/env bash
# Gallery benchmark, in one run:
#   1. a folder of 30 large photos (2000 to 4000 pixels wide):
#      quarnet gallery --jobs 1, --jobs 0, --fast --jobs 1 and --fast --jobs 0
#      against decode_floor (full-scale libjpeg decoding of the same files
#      only) and against vipsthumbnail --size 300x300 over the same files
#      (one process for all files), with its own default threads and with
#      VIPS_CONCURRENCY=1;
#   2. a folder of 2000 small pictures (1000 JPEG of 320 x 240, 500 GIF of
#      160 x 120 and 500 of 400 x 300): quarnet gallery --jobs 1 against
#      small_floor, the thumbnail work alone in one process (libjpeg decode,
#      scale, encode at quality 90; giflib for the GIF pictures).
# Prints every time, the ratios and their targets, peak memory, the core
# count, and the write calls per picture of the small folder's run (with
# strace, when installed). Installs what it needs (Debian packages
# mate-backgrounds, libvips-tools, time, imagemagick, python3-pil,
# libgif-dev) and caches both folders under bench/work/.
#
#   bench/gallery/run.sh [BUILD_DIR]     (default: build)
#
# --jobs 0 and vipsthumbnail use every core the run may use: run it under
# taskset to share the machine (taskset -c 0-7 bench/gallery/run.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Absolute, so that the bench programs' library path holds from anywhere.
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/gallery"
photos="$work/photos"
rounds="${ROUNDS:-3}"

. "$here/../common.sh"
ensure_packages mate-backgrounds libvips-tools time imagemagick libjpeg62-turbo-dev libgif-dev python3-pil g++

quarnet="$build/bin/quarnet"
if [ ! -x "$quarnet" ]; then
    echo "no $quarnet: build first (scripts/setup.sh, or pass the build folder)" >&2
    exit 1
fi

# The photo folder: real photographs from the wallpaper package, scaled to
# widths between 2000 and 4000 pixels. Made once and kept.
mkdir -p "$work"
make_gallery_photos "$photos"
mapfile -t files < <(find "$photos" -maxdepth 1 -name '*.jpg' | sort)
if ((${#files[@]} < 30)); then
    echo "only ${#files[@]} photos in $photos (need 30)" >&2
    exit 1
fi

floor="$work/decode_floor"
if [ ! -x "$floor" ] || [ "$here/decode_floor.cpp" -nt "$floor" ]; then
    g++ -O2 -std=c++20 -o "$floor" "$here/decode_floor.cpp" -ljpeg
fi
small_floor="$work/small_floor"
if [ ! -x "$small_floor" ] || [ "$here/small_floor.cpp" -nt "$small_floor" ]; then
    g++ -O2 -std=c++20 -o "$small_floor" "$here/small_floor.cpp" -ljpeg -lgif
fi

# The small folder: pieces of the photos, made once with PIL.
small="$work/small"
if [ ! -f "$small/.complete" ]; then
    rm -rf "$small"
    mkdir -p "$small"
    /usr/bin/python3 - "$small" /usr/share/backgrounds/mate/nature/*.jpg <<'PY'
import random, sys
from PIL import Image
random.seed(11)
out, sources = sys.argv[1], [Image.open(p).convert('RGB') for p in sys.argv[2:6]]
def piece(w, h):
    src = random.choice(sources)
    scale = random.uniform(1.0, 3.0)
    cw, ch = int(w * scale), int(h * scale)
    x, y = random.randrange(src.width - cw), random.randrange(src.height - ch)
    return src.crop((x, y, x + cw, y + ch)).resize((w, h), Image.BILINEAR)
for i in range(1000):
    piece(320, 240).save(f'{out}/j{i:04d}.jpg', quality=90)
for i in range(500):
    piece(160, 120).quantize(256).save(f'{out}/g{i:04d}.gif')
    piece(400, 300).quantize(256).save(f'{out}/h{i:04d}.gif')
PY
    touch "$small/.complete"
fi
mapfile -t small_files < <(find "$small" -maxdepth 1 \( -name '*.jpg' -o -name '*.gif' \) | sort)

# Largest decoded picture (3 bytes a pixel).
largest=0
for f in "${files[@]}"; do
    read -r w h < <(identify -format '%w %h\n' "$f")
    px=$((w * h * 3))
    ((px > largest)) && largest=$px
done

# best wall seconds and peak resident kilobytes of a command over the rounds
measure() {
    local best="" peak=0 log="$work/time.log"
    for ((i = 0; i < rounds; i++)); do
        [ -n "${PREPARE:-}" ] && eval "$PREPARE"
        /usr/bin/time -v -o "$log" "$@" >/dev/null
        local wall rss
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (j = 1; j <= n; j++) s = s * 60 + p[j]; print s}' "$log")
        rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
        if [ -z "$best" ] || awk "BEGIN {exit !($wall < $best)}"; then best=$wall; fi
        ((rss > peak)) && peak=$rss
    done
    echo "$best $peak"
}

cores=$(nproc)
vipsout="$work/vips-out"
echo "cores: $cores; photos: ${#files[@]} in $photos; largest decoded picture $((largest / 1048576)) MiB; best of $rounds rounds"

gallery() {  # OPTIONS...: the photo folder's gallery, made afresh each round
    PREPARE="rm -rf '$photos/Thumb' '$photos/images.htm'" measure "$quarnet" gallery --quiet --no-convert "$@" "$photos"
}
read -r q1_wall q1_rss < <(gallery --jobs 1)
read -r q0_wall q0_rss < <(gallery --jobs 0)
read -r f1_wall f1_rss < <(gallery --fast --jobs 1)
read -r f0_wall f0_rss < <(gallery --fast --jobs 0)
read -r fl_wall fl_rss < <(PREPARE="" measure "$floor" "${files[@]}")
vips() {  # ENV...: vipsthumbnail over the same files, into a fresh folder
    PREPARE="rm -rf '$vipsout'; mkdir -p '$vipsout'" measure env "$@" vipsthumbnail --size 300x300 -o "$vipsout/t_%s.jpg[Q=90]" "${files[@]}"
}
read -r v_wall v_rss < <(vips)
read -r v1_wall v1_rss < <(vips VIPS_CONCURRENCY=1)

limit_kb=$(((3 * largest + 50 * 1048576) / 1024))
awk -v c="$cores" -v q1="$q1_wall" -v q0="$q0_wall" -v f1="$f1_wall" -v f0="$f0_wall" -v fl="$fl_wall" \
    -v v="$v_wall" -v v1="$v1_wall" -v q1r="$q1_rss" -v q0r="$q0_rss" -v f1r="$f1_rss" -v f0r="$f0_rss" \
    -v flr="$fl_rss" -v vr="$v_rss" -v v1r="$v1_rss" -v lim="$limit_kb" 'BEGIN {
    row = "%-36s %8.2f s  %8.1f MiB\n"
    printf row, "quarnet gallery --jobs 1", q1, q1r / 1024
    printf row, "quarnet gallery --jobs 0", q0, q0r / 1024
    printf row, "quarnet gallery --fast --jobs 1", f1, f1r / 1024
    printf row, "quarnet gallery --fast --jobs 0", f0, f0r / 1024
    printf row, "decode floor (libjpeg, 1 thread)", fl, flr / 1024
    printf row, "vipsthumbnail (default threads)", v, vr / 1024
    printf row, "vipsthumbnail (VIPS_CONCURRENCY=1)", v1, v1r / 1024
    n = c < 16 ? c : 16
    printf "--jobs 1 / decode floor:               %5.2f\n", q1 / fl
    printf "--jobs 0 / decode floor:               %5.2f\n", q0 / fl
    printf "--fast --jobs 1 / decode floor:        %5.2f\n", f1 / fl
    printf "--fast --jobs 0 / decode floor:        %5.2f\n", f0 / fl
    printf "--jobs 0 speed-up over --jobs 1:       %5.2f (target >= %.1f: 0.6 x %d cores)\n", q1 / q0, 0.6 * n, n
    printf "--fast --jobs 0 speed-up over --jobs 1: %5.2f\n", f1 / f0
    printf "vipsthumbnail (default) / --jobs 0:    %5.2f (target >= 6 on 8 cores or more)\n", v / q0
    printf "vipsthumbnail (default) / --fast --jobs 0: %5.2f\n", v / f0
    printf "vipsthumbnail (1 thread) / --jobs 1:   %5.2f\n", v1 / q1
    printf "vipsthumbnail (1 thread) / --fast --jobs 1: %5.2f (target >= 1.5)\n", v1 / f1
    printf "--jobs 1 peak memory: %.1f MiB (limit %.1f MiB: 3 x largest decoded + 50 MiB)\n", q1r / 1024, lim / 1024
}'

echo "small pictures: ${#small_files[@]} in $small"
smallout="$work/small-out"
read -r s1_wall s1_rss < <(PREPARE="rm -rf '$small/Thumb' '$small/images.htm'" measure "$quarnet" gallery --quiet --jobs 1 "$small")
read -r s0_wall s0_rss < <(PREPARE="rm -rf '$small/Thumb' '$small/images.htm'" measure "$quarnet" gallery --quiet --jobs 0 "$small")
read -r sf_wall sf_rss < <(PREPARE="rm -rf '$smallout'; mkdir -p '$smallout'" measure "$small_floor" "$smallout" "${small_files[@]}")
awk -v s1="$s1_wall" -v s0="$s0_wall" -v sf="$sf_wall" -v s1r="$s1_rss" -v s0r="$s0_rss" -v sfr="$sf_rss" 'BEGIN {
    row = "%-36s %8.2f s  %8.1f MiB\n"
    printf row, "quarnet gallery --jobs 1", s1, s1r / 1024
    printf row, "quarnet gallery --jobs 0", s0, s0r / 1024
    printf row, "small floor (1 thread)", sf, sfr / 1024
    printf "--jobs 1 / small floor:                %5.2f (target <= 1.25)\n", s1 / sf
}'
if command -v strace >/dev/null; then
    rm -rf "$small/Thumb" "$small/images.htm"
    strace -f -c -e trace=write -o "$work/strace.txt" "$quarnet" gallery --quiet --jobs 1 "$small" >/dev/null
    awk -v n="${#small_files[@]}" '$NF == "write" {printf "write calls per picture (--jobs 1): %.2f\n", $4 / n}' "$work/strace.txt"
fi

#!/usr/bin/env bash
# Gallery benchmark: times, in one run, on the same folder of large photos,
#   1. quarnet gallery (thumbnails of 300 pixels, page),
#   2. decode_floor: full-scale libjpeg decoding of the same files only,
#   3. vipsthumbnail --size 300x300 with one thread,
# and prints the ratios and peak memory. Installs what it needs (Debian
# packages mate-backgrounds, libvips-tools, time, imagemagick) and caches the
# photo folder under bench/work/.
#
#   bench/gallery/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
# Absolute, so that the bench programs' library path holds from anywhere.
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/gallery"
photos="$work/photos"
rounds="${ROUNDS:-3}"

. "$here/../common.sh"
ensure_packages mate-backgrounds libvips-tools time imagemagick libjpeg62-turbo-dev g++

quarnet="$build/bin/quarnet"
if [ ! -x "$quarnet" ]; then
    echo "no $quarnet: build first (scripts/setup.sh, or pass the build folder)" >&2
    exit 1
fi

# The photo folder: real photographs from the wallpaper package, scaled to
# widths between 2000 and 4000 pixels. Made once and kept.
mkdir -p "$work"
if [ ! -f "$photos/.complete" ]; then
    rm -rf "$photos"
    mkdir -p "$photos"
    widths=(2000 2600 3200 4000)
    n=0
    for src in /usr/share/backgrounds/mate/nature/*.jpg; do
        for k in 0 1 2; do
            w=${widths[$(((n + k) % 4))]}
            base="$(basename "$src" .jpg)"
            convert "$src" -resize "${w}x" -quality 90 "$photos/${base}-${w}.jpg"
        done
        n=$((n + 1))
    done
    touch "$photos/.complete"
fi
mapfile -t files < <(find "$photos" -maxdepth 1 -name '*.jpg' | sort)
if ((${#files[@]} < 30)); then
    echo "only ${#files[@]} photos in $photos (need 30)" >&2
    exit 1
fi

floor="$work/decode_floor"
if [ ! -x "$floor" ] || [ "$here/decode_floor.cpp" -nt "$floor" ]; then
    g++ -O2 -std=c++20 -o "$floor" "$here/decode_floor.cpp" -ljpeg
fi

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

vipsout="$work/vips-out"
echo "photos: ${#files[@]} in $photos; largest decoded picture $((largest / 1048576)) MiB; best of $rounds rounds"

PREPARE="rm -rf '$photos/Thumb' '$photos/images.htm'"
read -r q_wall q_rss < <(measure "$quarnet" gallery --quiet --no-convert "$photos")
PREPARE=""
read -r f_wall f_rss < <(measure "$floor" "${files[@]}")
PREPARE="rm -rf '$vipsout'; mkdir -p '$vipsout'"
read -r v_wall v_rss < <(measure env VIPS_CONCURRENCY=1 vipsthumbnail --size 300x300 -o "$vipsout/t_%s.jpg[Q=90]" "${files[@]}")
PREPARE=""

limit_kb=$(((3 * largest + 50 * 1048576) / 1024))
awk -v q="$q_wall" -v f="$f_wall" -v v="$v_wall" -v qr="$q_rss" -v fr="$f_rss" -v vr="$v_rss" -v lim="$limit_kb" 'BEGIN {
    printf "%-28s %8.2f s  %8.1f MiB\n", "quarnet gallery", q, qr / 1024
    printf "%-28s %8.2f s  %8.1f MiB\n", "decode floor (libjpeg)", f, fr / 1024
    printf "%-28s %8.2f s  %8.1f MiB\n", "vipsthumbnail (1 thread)", v, vr / 1024
    printf "quarnet / decode floor:  %.2f (target <= 1.30)\n", q / f
    printf "quarnet / vipsthumbnail: %.2f (target < 1.00)\n", q / v
    printf "quarnet peak memory:     %.1f MiB (limit %.1f MiB: 3 x largest decoded + 50 MiB)\n", qr / 1024, lim / 1024
}'

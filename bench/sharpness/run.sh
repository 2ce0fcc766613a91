#!/usr/bin/env bash
# Sharpness of reduced thumbnails, in one run, on the gallery bench's photos
# (real photographs, 2000 to 4000 pixels wide; made by bench/gallery/run.sh
# or here the same way): RMSE (0 to 1, all channels) against
# vipsthumbnail's Lanczos thumbnail of the same size, for
#   - the scaler alone (scale_probe, no JPEG encoding after it): the
#     module's area averaging, the command line's Lanczos, and Lanczos
#     after --fast's DCT scaling; ImageMagick's -filter Lanczos beside them;
#   - the thumbnail files quarnet gallery writes (JPEG quality 90), with
#     ImageMagick's Lanczos written at quality 90 as the floor that the
#     encoding alone sets.
# Target: the command line's Lanczos at most 0.010 on average.
#   bench/sharpness/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/sharpness"
. "$here/../common.sh"
ensure_packages mate-backgrounds libvips-tools imagemagick g++

photos="$root/bench/work/gallery/photos"
if [ ! -f "$photos/.complete" ]; then
    photos="$work/photos"
    if [ ! -f "$photos/.complete" ]; then
        rm -rf "$photos"
        mkdir -p "$photos"
        widths=(2000 2600 3200 4000)
        n=0
        for src in /usr/share/backgrounds/mate/nature/*.jpg; do
            convert "$src" -resize "${widths[$((n % 4))]}x" -quality 90 "$photos/$(basename "$src" .jpg)-${widths[$((n % 4))]}.jpg"
            n=$((n + 1))
        done
        touch "$photos/.complete"
    fi
fi
mkdir -p "$work/out"
probe="$work/scale_probe"
if [ ! -x "$probe" ] || [ "$here/scale_probe.cpp" -nt "$probe" ] || [ "$build/lib/libquarnet_graphics.so" -nt "$probe" ]; then
    g++ -O2 -std=c++20 -I"$root/src" -o "$probe" "$here/scale_probe.cpp" -L"$build/lib" -lquarnet_graphics \
        -Wl,-rpath,"$build/lib"
fi

rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }

# The gallery's own files, each photo once (a copy of the folder).
gallery="$work/gallery"
rm -rf "$gallery"
mkdir -p "$gallery"
cp "$photos"/*.jpg "$gallery/"
"$build/bin/quarnet" gallery -q --no-convert "$gallery"

printf '%-28s %8s %8s %8s %8s %9s %9s\n' photo area lanczos fast im-lanczos file-ours file-im90
sums=(0 0 0 0 0 0)
count=0
for f in "$photos"/*.jpg; do
    b=$(basename "$f" .jpg)
    size=$("$probe" area "$f" "$work/out/area.bmp")
    "$probe" lanczos "$f" "$work/out/lanczos.bmp" >/dev/null
    "$probe" fast "$f" "$work/out/fast.bmp" >/dev/null
    vipsthumbnail "$f" --size "${size}!" -o "$work/out/vips.png"
    convert "$f" -filter Lanczos -resize "${size}!" "$work/out/im.png"
    convert "$f" -filter Lanczos -resize "${size}!" -quality 90 "$work/out/im90.jpg"
    values=("$(rmse "$work/out/area.bmp" "$work/out/vips.png")" "$(rmse "$work/out/lanczos.bmp" "$work/out/vips.png")"
            "$(rmse "$work/out/fast.bmp" "$work/out/vips.png")" "$(rmse "$work/out/im.png" "$work/out/vips.png")"
            "$(rmse "$gallery/Thumb/t_$b.jpg" "$work/out/vips.png")" "$(rmse "$work/out/im90.jpg" "$work/out/vips.png")")
    printf '%-28s %8.4f %8.4f %8.4f %8.4f %9.4f %9.4f\n' "$b" "${values[@]}"
    for i in 0 1 2 3 4 5; do sums[$i]=$(echo "${sums[$i]} + ${values[$i]}" | bc -l); done
    count=$((count + 1))
done
means=()
for i in 0 1 2 3 4 5; do means+=("$(echo "${sums[$i]} / $count" | bc -l)"); done
printf '%-28s %8.4f %8.4f %8.4f %8.4f %9.4f %9.4f\n' "mean ($count photos)" "${means[@]}"
echo "target: lanczos mean <= 0.010 against vipsthumbnail"

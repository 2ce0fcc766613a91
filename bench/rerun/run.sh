#!/usr/bin/env bash
# Re-runs of quarnet gallery over a folder it made before, in one run:
#   1. 53 photos of 1 to 8 megapixels (the wallpapers of mate-backgrounds at
#      four widths): the first run, a re-run with nothing changed (target:
#      at most 0.1 s), and a re-run after one photo was replaced (target: at
#      most that photo's own gallery, made alone in a folder of its own,
#      + 0.1 s); llgal's first and second run beside them when installed;
#   2. 100,000 small JPEG pictures (hard links of one sample): the first
#      run and an unchanged re-run (target: at most 2 s).
# Every time is the best of ROUNDS (default 3). Installs what it needs
# (mate-backgrounds, imagemagick; llgal is tried) and caches the photos
# under bench/work/rerun.
#
#   bench/rerun/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/rerun"
rounds="${ROUNDS:-3}"

. "$here/../common.sh"
ensure_packages mate-backgrounds imagemagick python3
# The peer is only compared with when it can be had.
ensure_packages llgal >/dev/null 2>&1 || true

quarnet="$build/bin/quarnet"
if [ ! -x "$quarnet" ]; then
    echo "no $quarnet: build first (scripts/setup.sh, or pass the build folder)" >&2
    exit 1
fi

photos="$work/photos"
mkdir -p "$work"
if [ ! -f "$photos/.complete" ]; then
    rm -rf "$photos"
    mkdir -p "$photos"
    n=0
    for width in 1200 1800 2600 3400; do
        for src in /usr/share/backgrounds/mate/*/*.jpg; do
            [ "$n" -lt 53 ] || break 2
            convert "$src" -resize "${width}x" -quality 90 "$photos/$(basename "$src" .jpg)-$width.jpg"
            n=$((n + 1))
        done
    done
    touch "$photos/.complete"
fi
mapfile -t files < <(find "$photos" -maxdepth 1 -name '*.jpg' | sort)
((${#files[@]} == 53)) || { echo "${#files[@]} photos in $photos, not 53" >&2; exit 1; }

# Seconds of one run of the command.
seconds_of() {
    python3 - "$@" <<'PY'
import subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
if code != 0:
    sys.exit("%s failed with exit %d" % (sys.argv[1], code))
print("%.3f" % (time.monotonic() - start))
PY
}
# The smaller of two times.
least() { python3 -c "import sys; print(min(map(float, sys.argv[1:])))" "$@"; }

run="$work/run"
gallery() { "$quarnet" gallery -q --lang en "$@"; }

best_first=999 best_again=999 best_replaced=999 best_alone=999
replaced="${files[20]##*/}"
for ((round = 0; round < rounds; round++)); do
    rm -rf "$run"
    mkdir -p "$run"
    cp "${files[@]}" "$run/"
    best_first=$(least "$best_first" "$(seconds_of "$quarnet" gallery -q --lang en "$run")")
    best_again=$(least "$best_again" "$(seconds_of "$quarnet" gallery -q --lang en "$run")")
    # Another photo under its name, written anew (a new file, new times).
    cp --remove-destination "${files[$((21 + round))]}" "$run/$replaced"
    best_replaced=$(least "$best_replaced" "$(seconds_of "$quarnet" gallery -q --lang en "$run")")
    # That photo's own gallery, alone in a folder: the least a re-run could cost.
    rm -rf "$work/alone"
    mkdir -p "$work/alone"
    cp "$run/$replaced" "$work/alone/"
    best_alone=$(least "$best_alone" "$(seconds_of "$quarnet" gallery -q --lang en "$work/alone")")
done
echo "53 photos (1 to 8 megapixels), $(nproc) cores, best of $rounds:"
printf "  %-40s %7s s\n" "quarnet first run" "$best_first" "quarnet re-run, nothing changed" "$best_again" \
    "quarnet re-run, one photo replaced" "$best_replaced" "that photo's gallery alone" "$best_alone"
if command -v llgal >/dev/null; then
    rm -rf "$work/llgal"
    mkdir -p "$work/llgal"
    cp "${files[@]}" "$work/llgal/"
    printf "  %-40s %7s s\n" "llgal first run" "$(seconds_of llgal -d "$work/llgal")" \
        "llgal second run" "$(seconds_of llgal -d "$work/llgal")"
fi
python3 - "$best_again" "$best_replaced" "$best_alone" <<'PY'
import sys
again, replaced, alone = map(float, sys.argv[1:])
print("  unchanged re-run: %.3f s (target: at most 0.1 s) %s" % (again, "ok" if again <= 0.1 else "MISSED"))
print("  one replaced: %.3f s = its own gallery + %.3f s (target: at most + 0.1 s) %s"
      % (replaced, replaced - alone, "ok" if replaced - alone <= 0.1 else "MISSED"))
PY

# 100,000 small pictures, hard links of one sample.
many="$work/many"
rm -rf "$many"
mkdir -p "$many"
trap 'rm -rf "$many" "$run" "$work/alone" "$work/llgal"' EXIT
python3 - "$many" "$root/samples/pictures/tiny.jpg" <<'PY'
import os, sys
folder, sample = sys.argv[1], sys.argv[2]
data = open(sample, "rb").read()
for i in range(100000):
    name = os.path.join(folder, "p%06d.jpg" % i)
    if i % 50000 == 0:  # a file system allows only so many links to one file
        first = name
        with open(first, "wb") as out:
            out.write(data)
    else:
        os.link(first, name)
PY
first=$(seconds_of "$quarnet" gallery -q --lang en "$many")
again=999
for ((round = 0; round < rounds; round++)); do
    again=$(least "$again" "$(seconds_of "$quarnet" gallery -q --lang en "$many")")
done
echo "100,000 small pictures:"
printf "  %-40s %7s s\n" "quarnet first run" "$first" "quarnet re-run, nothing changed" "$again"
python3 -c "import sys; a=float(sys.argv[1]); print('  unchanged re-run: %.2f s (target: at most 2 s) %s' % (a, 'ok' if a <= 2 else 'MISSED'))" "$again"

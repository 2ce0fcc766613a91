#!/usr/bin/env bash
# Windows gallery benchmark: in one run, on the gallery benchmark's folder of
# large photos (the same pictures, made the same way, kept under
# bench/work/gallery/photos),
#   1. the Linux build: quarnet gallery --lang en --encoding windows-1252,
#      one thread (--jobs 1), as the module's run is,
#   2. Quarnet.dll under Wine, driven by the Pascal host: ModulCreate,
#      ModulSaveChanges (the whole gallery run), ModulFree,
# and prints both times and their ratio (target: the DLL at most 1.3 times
# the Linux build). The DLL's figure is the host process from start to end
# (Wine's start included, its server kept running); the ModulSaveChanges
# call alone is printed beside it.
#
#   bench/win32/run.sh [LINUX_BUILD] [DLL]   (defaults: build, build-win32/bin/Quarnet.dll)
# ROUNDS (default 3) rounds each, the best counts. QUARNET_FPC_DIR: where
# scripts/win32/build-fpc.sh put the Pascal cross compiler (default build-win32/fpc).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
dll="$(realpath "${2:-$root/build-win32/bin/Quarnet.dll}")"
work="$root/bench/work/win32"
photos="$root/bench/work/gallery/photos"
rounds="${ROUNDS:-3}"

. "$here/../common.sh"
ensure_packages mate-backgrounds imagemagick time

quarnet="$build/bin/quarnet"
for f in "$quarnet" "$dll"; do
    [ -f "$f" ] || { echo "no $f: build first (scripts/setup.sh, or pass the paths)" >&2; exit 1; }
done

# The photo folder, exactly as bench/gallery/run.sh makes it.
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
count=$(find "$photos" -maxdepth 1 -name '*.jpg' | wc -l)

# The host, next to a copy of the DLL.
mkdir -p "$work/bin/units"
ppc="$("$root/scripts/win32/build-fpc.sh" "${QUARNET_FPC_DIR:-$root/build-win32/fpc}" | tail -1)"
$ppc -O1 -FE"$work/bin" -FU"$work/bin/units" "$root/hosts/pascal/quarnethost.pas" >"$work/host-build.log" 2>&1 \
    || { cat "$work/host-build.log" >&2; exit 1; }
cp "$dll" "$work/bin/Quarnet.dll"

export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.quarnet-ready" ]; then
    rm -rf "$WINEPREFIX"
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1
    timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.quarnet-ready"
fi
# One server for the whole run, so each round pays only the process start;
# a first empty run starts Wine's own services before anything is timed.
timeout 30 wineserver -w || true
wineserver -p >/dev/null 2>&1 || true
trap 'timeout 20 wineserver -k >/dev/null 2>&1 || true' EXIT
: >"$work/empty.script"
timeout 120 wine "$work/bin/quarnethost.exe" "Z:${work//\//\\}\\empty.script" </dev/null >/dev/null 2>&1 || true

z="Z:${photos//\//\\}"
cat >"$work/gallery.script" <<EOF
cd $z
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
clock
save
clock
free
EOF

# The module's run is one thread (the window's); so is the Linux side here.
jobs=()
if "$quarnet" gallery --help 2>&1 | grep -q -- '--jobs'; then jobs=(--jobs 1); fi

clean() { rm -rf "$photos/Thumb" "$photos/images.htm"; }
seconds() { date +%s.%N; }

best_linux="" best_wine="" best_save=""
for ((i = 0; i < rounds; i++)); do
    clean
    t0=$(seconds)
    "$quarnet" gallery --quiet "${jobs[@]}" --lang en --encoding windows-1252 "$photos" >/dev/null
    t1=$(seconds)
    linux=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')

    clean
    t0=$(seconds)
    timeout 600 wine "$work/bin/quarnethost.exe" "Z:${work//\//\\}\\gallery.script" </dev/null >"$work/host.log" 2>&1
    t1=$(seconds)
    wine=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
    grep -q '^received 9999 2' "$work/host.log" || { echo "the DLL's run did not finish:" >&2; cat "$work/host.log" >&2; exit 1; }
    save=$(tr -d '\r' <"$work/host.log" | awk '/^clock / {n++; if (n == 2) print $2 / 1000}')

    if [ -z "$best_linux" ] || awk "BEGIN {exit !($linux < $best_linux)}"; then best_linux=$linux; fi
    if [ -z "$best_wine" ] || awk "BEGIN {exit !($wine < $best_wine)}"; then best_wine=$wine; fi
    if [ -z "$best_save" ] || awk "BEGIN {exit !($save < $best_save)}"; then best_save=$save; fi
done
clean

echo "photos: $count in $photos; best of $rounds rounds"
awk -v l="$best_linux" -v w="$best_wine" -v s="$best_save" 'BEGIN {
    printf "%-40s %8.2f s\n", "Linux build (quarnet gallery, 1 thread)", l
    printf "%-40s %8.2f s\n", "Quarnet.dll under Wine (host process)", w
    printf "%-40s %8.2f s\n", "  of which ModulSaveChanges", s
    printf "DLL under Wine / Linux build: %.2f (target <= 1.30)\n", w / l
}'

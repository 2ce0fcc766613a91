#!/usr/bin/env bash
# Windows gallery benchmark: in one run, on the gallery benchmark's photos
# (36 large JPEG photographs, made as bench/gallery/run.sh makes them),
#   1. the floor: decode_floor.exe under Wine, every photo decoded at full
#      scale on one thread with the same i686 libjpeg that Quarnet.dll links
#      and the settings of its decoder;
#   2. Quarnet.dll under Wine, driven by the Pascal host: ModulCreate, then
#      ModulSaveChanges (the whole gallery run) timed alone, ModulFree;
#   3. the Linux module (build/lib/Quarnet.so): its ModulSaveChanges on the
#      same folder, timed alone (save_linux);
# and prints the times, ModulSaveChanges / floor (target: at most 1.20) and
# the DLL against the Linux module, and the requests the run makes of the
# Wine server (one more run). All of it twice: with the processes on any
# processor, and with every one of them (Wine's server too) on one: each
# server request is a round trip between the program and the server, which
# on an otherwise idle virtual machine costs the waking of another processor
# as well (about 50 microseconds here against 8 on one processor). The thumbnails of both modules must be
# the same bytes (the run stops otherwise). Each figure is given as wall
# time and as the process's processor time (user and kernel; the Wine
# server's own work is not in it): on a loaded machine the wall times of
# the DLL, which talks to the Wine server on every message, swing more.
#
#   bench/win32/run.sh [LINUX_BUILD] [DLL]   (defaults: build, build-win32/bin/Quarnet.dll)
#
# ROUNDS (default 5) rounds each, the best counts. Writes nothing into the
# checkout: the photos, programs and Wine prefix live in QUARNET_BENCH_WORK
# (default: a folder under $TMPDIR or /tmp, kept between runs).
# QUARNET_FPC_DIR: where scripts/win32/build-fpc.sh put the Pascal cross
# compiler (default: beside the DLL's build, else in the work folder).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
dll="$(realpath "${2:-$root/build-win32/bin/Quarnet.dll}")"
win32_build="$(dirname "$(dirname "$dll")")"
work="${QUARNET_BENCH_WORK:-${TMPDIR:-/tmp}/quarnet-bench-win32-$(id -u)}"
photos="$work/photos"
rounds="${ROUNDS:-5}"

. "$here/../common.sh"
ensure_packages mate-backgrounds imagemagick gcc

module="$build/lib/Quarnet.so"
# the libjpeg that the DLL links: beside the DLL's build, else the checkout's
libjpeg="$win32_build/libjpeg"
[ -f "$libjpeg/lib/libjpeg.a" ] || libjpeg="$root/build-win32/libjpeg"
for f in "$module" "$dll" "$libjpeg/lib/libjpeg.a"; do
    [ -f "$f" ] || { echo "no $f: build first (scripts/setup.sh, or pass the paths)" >&2; exit 1; }
done
mkdir -p "$work"

# The photo folder, as bench/gallery/run.sh makes it.
make_gallery_photos "$photos"
count=$(find "$photos" -maxdepth 1 -name '*.jpg' | wc -l)

# The programs: the Pascal host next to a copy of the DLL, the floor, the
# Linux caller.
bin="$work/bin"
mkdir -p "$bin/units"
fpc_dir="${QUARNET_FPC_DIR:-}"
if [ -z "$fpc_dir" ]; then
    if [ -d "$win32_build/fpc" ]; then fpc_dir="$win32_build/fpc"
    elif [ -d "$root/build-win32/fpc" ]; then fpc_dir="$root/build-win32/fpc"
    else fpc_dir="$work/fpc"; fi
fi
ppc="$("$root/scripts/win32/build-fpc.sh" "$fpc_dir" | tail -1)"
$ppc -O1 -FE"$bin" -FU"$bin/units" "$root/hosts/pascal/quarnethost.pas" >"$work/host-build.log" 2>&1 \
    || { cat "$work/host-build.log" >&2; exit 1; }
cp "$dll" "$bin/Quarnet.dll"
i686-w64-mingw32-gcc -std=c99 -O2 -Wall -Werror -static -I"$libjpeg/include" -o "$bin/decode_floor.exe" \
    "$here/decode_floor.c" "$libjpeg/lib/libjpeg.a"
gcc -std=c99 -O2 -Wall -Werror -I"$root/src" -I"$root/src/module/posix" -o "$bin/save_linux" "$here/save_linux.c" -ldl

export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.quarnet-ready" ]; then
    rm -rf "$WINEPREFIX"
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1
    timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.quarnet-ready"
fi
z="Z:${photos//\//\\}"
cat >"$work/gallery.script" <<EOF
cd $z
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
clock
save
clock
free
EOF

clean() { rm -rf "$photos/Thumb" "$photos/images.htm"; }
best() { if [ -z "$1" ] || awk "BEGIN {exit !($2 < $1)}"; then echo "$2"; else echo "$1"; fi; }

# measure [taskset -c N]: ROUNDS rounds of the three, every process (Wine's
# server too) started under the given prefix; sets the best_* and cpu_*.
measure() {
    local pin=("$@")
    # One server for the rounds; a first empty run starts Wine's own
    # services before anything is timed.
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w || true
    "${pin[@]}" wineserver -p >/dev/null 2>&1 || true
    timeout 120 "${pin[@]}" wine "$bin/quarnethost.exe" "Z:${work//\//\\}\\empty.script" </dev/null >/dev/null 2>&1 || true
    best_floor="" best_dll="" best_linux="" cpu_floor="" cpu_dll="" cpu_linux=""
    local i floor floor_cpu dll_save dll_cpu linux linux_cpu
    for ((i = 0; i < rounds; i++)); do
        floor="" floor_cpu=""
        read -r floor floor_cpu < <(timeout 600 "${pin[@]}" wine "$bin/decode_floor.exe" "$z" </dev/null 2>&1 |
            tr -d '\r' | awk '/^floor / {print $2, $3}') || true
        [ -n "${floor:-}" ] || { echo "decode_floor.exe failed" >&2; exit 1; }

        clean
        timeout 600 "${pin[@]}" wine "$bin/quarnethost.exe" "Z:${work//\//\\}\\gallery.script" </dev/null >"$work/host.log" 2>&1
        grep -q '^received 9999 2' "$work/host.log" || { echo "the DLL's run did not finish:" >&2; cat "$work/host.log" >&2; exit 1; }
        read -r dll_save dll_cpu < <(tr -d '\r' <"$work/host.log" | awk '/^clock / {n++; if (n == 2) print $2 / 1000, $3 / 1000}')
        rm -rf "$work/thumbs-dll"
        cp -r "$photos/Thumb" "$work/thumbs-dll"

        clean
        read -r linux linux_cpu < <("${pin[@]}" "$bin/save_linux" "$module" "$photos" | awk '/^save / {print $2, $3}')
        if ! diff -r -q "$work/thumbs-dll" "$photos/Thumb" >/dev/null; then
            echo "the DLL's thumbnails differ from the Linux module's:" >&2
            diff -r -q "$work/thumbs-dll" "$photos/Thumb" >&2 || true
            exit 1
        fi

        best_floor=$(best "$best_floor" "$floor")
        best_dll=$(best "$best_dll" "$dll_save")
        best_linux=$(best "$best_linux" "$linux")
        cpu_floor=$(best "$cpu_floor" "$floor_cpu")
        cpu_dll=$(best "$cpu_dll" "$dll_cpu")
        cpu_linux=$(best "$cpu_linux" "$linux_cpu")
    done
    clean
}

# report TITLE: the figures of the last measure.
report() {
    echo "$1"
    awk -v f="$best_floor" -v d="$best_dll" -v l="$best_linux" -v cf="$cpu_floor" -v cd="$cpu_dll" -v cl="$cpu_linux" 'BEGIN {
        printf "  %-56s %8s %8s\n", "", "wall", "cpu"
        printf "  %-56s %7.2fs %7.2fs\n", "floor: full-scale decode, i686 libjpeg, Wine, 1 thread", f, cf
        printf "  %-56s %7.2fs %7.2fs\n", "Quarnet.dll under Wine: ModulSaveChanges", d, cd
        printf "  %-56s %7.2fs %7.2fs\n", "Linux module (Quarnet.so): ModulSaveChanges", l, cl
        printf "  ModulSaveChanges / floor: %.2f wall, %.2f cpu (target <= 1.20)\n", d / f, cd / cf
        printf "  Quarnet.dll / Linux module: %.2f wall, %.2f cpu\n", d / l, cd / cl
    }'
}

trap 'timeout 20 wineserver -k >/dev/null 2>&1 || true' EXIT
measure
report_any=$(report "any processor:")
# The same on one processor: a request to Wine's server then costs the
# server's work alone, not also the waking of an idle processor (on a
# virtual machine tens of microseconds a request).
cpu=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
measure taskset -c "$cpu"
report_one=$(report "one processor (the program and Wine's server on processor $cpu):")

# Where the DLL's time beyond the decoding goes under Wine: requests to the
# Wine server (each a round trip), logged by a server of their own (-d2),
# for the window made and freed without a run and with one; the difference
# is the run's.
cat >"$work/window.script" <<EOF
cd $z
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
free
EOF
requests_of() {
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w || true
    wineserver -f -d2 2>"$work/server-$1.log" &
    local server=$!
    sleep 1
    timeout 600 wine "$bin/quarnethost.exe" "Z:${work//\//\\}\\$1.script" </dev/null >/dev/null 2>&1 || true
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    wait "$server" 2>/dev/null || true
    grep -E '^[0-9a-f]+: [a-z_]+\(' "$work/server-$1.log" | grep -v '() = ' | sed 's/^[0-9a-f]*: \([a-z_]*\).*/\1/' |
        sort | uniq -c >"$work/requests-$1.txt"
    rm -f "$work/server-$1.log"
}
requests_of window
clean
requests_of gallery
clean
requests=$(awk 'FNR == NR {w[$2] = $1; next} {d = $1 - w[$2]; t += d; if (d > 0) print d, $2 >"/dev/stderr"} END {print t}' \
    "$work/requests-window.txt" "$work/requests-gallery.txt" 2>"$work/requests-run.txt")
kinds=$(sort -rn "$work/requests-run.txt" | head -6 | awk '{printf "%s%s %s", n++ ? ", " : "", $2, $1}')

echo "photos: $count in $photos; best of $rounds rounds; thumbnails of both modules the same bytes"
echo "$report_any"
echo "$report_one"
echo "Wine server requests of ModulSaveChanges: $requests, $((requests / count)) a photo (most: $kinds)"

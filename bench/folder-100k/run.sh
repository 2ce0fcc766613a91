#!/usr/bin/env bash
# Growth with the number of pictures: folders of 10,000, 40,000 and 100,000
# small JPEG pictures (hard links of one sample, so the folder costs little
# disk; each is copied byte for byte as its own thumbnail) and 10,000 other
# files, each made at the default job count and at --jobs 1 from an empty
# thumbnail folder. Prints wall time and peak memory of every run, the
# speed-up of the default over --jobs 1, and how the time grows with 10
# times the pictures; listing the folder with ls is the yardstick.
# QUARNET=path/to/quarnet picks the program.
set -euo pipefail
cd "$(dirname "$0")/../.."
quarnet="${QUARNET:-build/bin/quarnet}"
work="${BENCH_WORK:-bench/work}/folder-100k"
rm -rf "$work"
mkdir -p "$work/pictures"
trap 'rm -rf "$work"' EXIT

# Adds pictures up to the count given (p000000.jpg ...), and the other files once.
grow() {
    python3 - "$work/pictures" samples/pictures/tiny.jpg "$1" <<'PY'
import os, sys
folder, sample, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
data = open(sample, "rb").read()
for i in range(count):
    name = os.path.join(folder, "p%06d.jpg" % i)
    first = os.path.join(folder, "p%06d.jpg" % (i - i % 50000))  # a file system allows only so many links
    if os.path.exists(name):
        continue
    if i % 50000 == 0:
        with open(name, "wb") as dst:
            dst.write(data)
    else:
        os.link(first, name)
for i in range(10000):
    name = os.path.join(folder, "note%05d.txt" % i)
    if not os.path.exists(name):
        with open(name, "w") as f:
            f.write("x")
PY
}

# Runs the command from an empty thumbnail folder; prints "seconds peakMB".
measure() {
    rm -rf "$work/pictures/Thumb" "$work/pictures/images.htm"
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
if code != 0:
    sys.exit("%s failed with exit %d" % (sys.argv[1], code))
print("%.2f %.1f" % (seconds, peak))
PY
}

declare -A seconds
printf "%-9s %-12s %9s %11s\n" pictures run seconds "peak MB"
for count in 10000 40000 100000; do
    grow "$count"
    read -r lsTime lsPeak < <(measure ls -l "$work/pictures")
    printf "%-9s %-12s %9s %11s\n" "$count" "ls -l" "$lsTime" "$lsPeak"
    for jobs in 0 1; do
        read -r time peak < <(measure "$quarnet" gallery -q --lang en --jobs "$jobs" "$work/pictures")
        seconds[$count,$jobs]=$time
        label="--jobs $jobs"
        [ "$jobs" = 0 ] && label="default"
        printf "%-9s %-12s %9s %11s\n" "$count" "$label" "$time" "$peak"
    done
done
python3 - "${seconds[10000,0]}" "${seconds[100000,0]}" "${seconds[10000,1]}" "${seconds[100000,1]}" <<'PY'
import sys
d10, d100, s10, s100 = map(float, sys.argv[1:])
print("default against --jobs 1 at 100,000 pictures: %.2fx faster (target: at least 4x)" % (s100 / d100))
print("10x the pictures: default %.1fx the time, --jobs 1 %.1fx (target: at most 12x)" % (d100 / d10, s100 / s10))
PY

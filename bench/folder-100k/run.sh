#!/usr/bin/env bash
# Growth with the number of pictures: folders of 10,000, 40,000 and 100,000
# small JPEG pictures (hard links of one sample, so the folder costs little
# disk; each is copied byte for byte as its own thumbnail) and 10,000 other
# files, each made at the default job count and at --jobs 1 from an empty
# thumbnail folder. Prints wall time and peak memory of every run, the
# speed-up of the default over --jobs 1, and how the time grows with 10
# times the pictures; listing the folder with ls is the yardstick. First
# the cores the machine gives at once, against the count it claims.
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

# Runs the command from an empty thumbnail folder; prints "seconds peakMB
# userSeconds systemSeconds".
measure() {
    rm -rf "$work/pictures/Thumb" "$work/pictures/images.htm"
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL)
seconds = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
if code != 0:
    sys.exit("%s failed with exit %d" % (sys.argv[1], code))
print("%.2f %.1f %.2f %.2f" % (seconds, usage.ru_maxrss / 1024, usage.ru_utime, usage.ru_stime))
PY
}

# How many cores the machine really gives at once: a fixed amount of pure
# computation on 1 thread and on as many as nproc claims (a machine whose
# processors share fewer real cores, or one loaded by others, gives less).
python3 - "$(nproc)" <<'PY'
import multiprocessing, sys, time
def spin(_):
    x = 0
    for i in range(30_000_000):
        x += i
    return x
claimed = int(sys.argv[1])
with multiprocessing.Pool(claimed) as pool:
    pool.map(spin, range(claimed))  # started and warm
    times = []
    for n in (1, claimed):
        start = time.monotonic()
        pool.map(spin, range(n))
        times.append(time.monotonic() - start)
print("cores: %d claimed, %.1f at work at once (%d computations in %.2f s, one in %.2f s)"
      % (claimed, claimed * times[0] / times[1], claimed, times[1], times[0]))
PY

declare -A seconds
# Beside each run: the processor time one picture costs, in the program
# and in the kernel (all workers together), which says whether a slow
# parallel run waits or works.
printf "%-9s %-12s %9s %11s %12s %12s\n" pictures run seconds "peak MB" "user us/pic" "kernel us/pic"
for count in 10000 40000 100000; do
    grow "$count"
    read -r lsTime lsPeak _ _ < <(measure ls -l "$work/pictures")
    printf "%-9s %-12s %9s %11s\n" "$count" "ls -l" "$lsTime" "$lsPeak"
    for jobs in 0 1; do
        read -r time peak user kernel < <(measure "$quarnet" gallery -q --lang en --jobs "$jobs" "$work/pictures")
        seconds[$count,$jobs]=$time
        label="--jobs $jobs"
        [ "$jobs" = 0 ] && label="default"
        awk -v c="$count" -v l="$label" -v t="$time" -v p="$peak" -v u="$user" -v k="$kernel" \
            'BEGIN { printf "%-9s %-12s %9s %11s %12.0f %12.0f\n", c, l, t, p, u * 1e6 / c, k * 1e6 / c }'
    done
done
python3 - "${seconds[10000,0]}" "${seconds[100000,0]}" "${seconds[10000,1]}" "${seconds[100000,1]}" <<'PY'
import sys
d10, d100, s10, s100 = map(float, sys.argv[1:])
print("default against --jobs 1 at 100,000 pictures: %.2fx faster (target: at least 4x)" % (s100 / d100))
print("10x the pictures: default %.1fx the time, --jobs 1 %.1fx (target: at most 12x)" % (d100 / d10, s100 / s10))
PY

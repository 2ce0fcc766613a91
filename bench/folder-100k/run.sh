#!/usr/bin/env bash
# A folder of 100,000 entries: 90,000 small JPEG pictures (hard links of one
# sample, so the folder costs little disk) and 10,000 other files. Prints
# the gallery's wall time and peak memory, and the same for listing the
# folder with ls, as a yardstick. QUARNET=path/to/quarnet picks the program.
set -euo pipefail
cd "$(dirname "$0")/../.."
quarnet="${QUARNET:-build/bin/quarnet}"
work="${BENCH_WORK:-bench/work}/folder-100k"
rm -rf "$work"
mkdir -p "$work/pictures"
python3 - "$work/pictures" samples/pictures/tiny.jpg <<'PY'
import os, sys
folder, sample = sys.argv[1], sys.argv[2]
data = open(sample, "rb").read()
for i in range(90000):
    name = os.path.join(folder, "p%06d.jpg" % i)
    if i % 50000 == 0:  # a file system allows only so many links to one file
        first = name
        with open(first, "wb") as dst:
            dst.write(data)
    else:
        os.link(first, name)
for i in range(10000):
    with open(os.path.join(folder, "note%05d.txt" % i), "w") as f:
        f.write("x")
PY
measure() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print("%-10s %8.2f s  %8.1f MB peak  exit %d" % (sys.argv[1].rsplit("/", 1)[-1], seconds, peak, code))
PY
}
echo "100,000 entries, 90,000 pictures:"
measure ls -l "$work/pictures"
measure "$quarnet" gallery -q --lang en "$work/pictures"
rm -rf "$work"

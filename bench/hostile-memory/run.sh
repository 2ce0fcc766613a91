#!/usr/bin/env bash
# Peak memory and time of the gallery on hostile pictures: small files that
# claim huge pictures (RLE8 BMPs of 16384 x 16384 and 1 x 268435456, a GIF
# with a 16384 x 8191 screen, a progressive JPEG of 16384 x 16384, a
# progressive JPEG whose last scan is repeated 10,000 times) and large files
# that hold little (a 1 GiB sparse .jpg, a 64 x 48 JPEG padded to 1 GiB).
# Each case is a folder of as many copies as the default runs workers, made
# at --jobs 1 and at the default job count; the peak of every run is held
# against the memory budget + 64 MB. The files are made here (make.py) and
# removed afterwards. QUARNET=path/to/quarnet picks the program;
# BENCH_MEMORY=MB passes --memory (default: the program's own budget).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/common.sh
# cjpeg makes the progressive pictures
ensure_packages libjpeg-turbo-progs python3
quarnet="${QUARNET:-build/bin/quarnet}"
work="${BENCH_WORK:-bench/work}/hostile-memory"
copies=$(nproc)
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
python3 bench/hostile-memory/make.py "$work" "$copies"

memory=()
if [ -n "${BENCH_MEMORY:-}" ]; then
    memory=(--memory "$BENCH_MEMORY")
    budget=$BENCH_MEMORY
else
    budget=$(python3 -c 'import os; print(max(os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE") // 4 // (1 << 20), 64))')
fi
echo "memory budget $budget MB, $copies copies of each picture"
printf "%-26s %-9s %9s %7s %9s %6s %5s  %s\n" case jobs seconds "s each" "peak MB" bound exit "first message"
for folder in "$work"/*/; do
    name=$(basename "$folder")
    for jobs in 1 0; do
        rm -rf "$folder/Thumb" "$folder/images.htm"
        find "$folder" -maxdepth 1 -name '*.part' -delete
        python3 - "$budget" "$copies" "$name" "$jobs" "$quarnet" gallery -q --lang en --jobs "$jobs" "${memory[@]}" "$folder" <<'PY'
import resource, subprocess, sys, time
budget, copies, name, jobs, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5:]
start = time.monotonic()
run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
lines = [l for l in run.stderr.decode(errors="replace").splitlines() if "warning" not in l]
message = lines[0][:90] if lines else ""
bound = "ok" if peak <= budget + 64 else "OVER"
# One picture after the other: the time each took (target: 2 s at most).
each = "%.2f" % (seconds / copies) if jobs == "1" else ""
print("%-26s %-9s %9.2f %7s %9.1f %6s %5d  %s" % (name, "default" if jobs == "0" else "--jobs 1", seconds, each, peak,
                                                  bound, run.returncode, message))
PY
    done
done

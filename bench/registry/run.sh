#!/usr/bin/env bash
# The module's start and end (ModulCreate, then ModulFree, through
# quarnet-host) with a registry file of many keys: 10,000, 40,000, 80,000
# and 400,000 keys beside the module's own. Prints the wall time of each
# run and the file's size; a run past the time limit (LIMIT seconds,
# default 120) is cut off and shown as such. The target: 400,000 keys
# under 2 s.
#
#   bench/registry/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$root/bench/work/registry"
limit="${LIMIT:-120}"
host="$build/bin/quarnet-host"
module="$build/lib/Quarnet.so"
if [ ! -x "$host" ] || [ ! -f "$module" ]; then
    echo "no $host or $module: build first (or pass the build folder)" >&2
    exit 1
fi
mkdir -p "$work"
script="$work/create-free.txt"
printf 'create 10 20 300 453 13 1 - - 0x1000 40\nfree\n' >"$script"

for keys in 10000 40000 80000 400000; do
    file="$work/registry-$keys.json"
    python3 - "$file" "$keys" <<'PY'
import json, sys
path, count = sys.argv[1], int(sys.argv[2])
keys = {"SOFTWARE\\PendrelTools\\Malvoro 2000": {"BSControl": 1}}
for i in range(count):
    keys["SOFTWARE\\Bench\\Key%06d" % i] = {"Value": i}
with open(path, "w") as f:
    json.dump({"HKEY_CURRENT_USER": keys}, f, indent=2)
    f.write("\n")
PY
    size=$(stat -c %s "$file")
    start=$EPOCHREALTIME
    status=0
    LD_LIBRARY_PATH="$build/lib" QUARNET_REGISTRY="$file" QUARNET_BOXES=console \
        timeout "$limit" "$host" "$module" "$script" >/dev/null 2>&1 || status=$?
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.2f", b - a}')
    if [ "$status" = 124 ]; then
        printf '%7d keys (%5.1f MB): cut off after %s s\n' "$keys" "$(awk -v s="$size" 'BEGIN {print s / 1048576}')" "$limit"
    else
        printf '%7d keys (%5.1f MB): create + free %6s s (exit %d)\n' "$keys" \
            "$(awk -v s="$size" 'BEGIN {print s / 1048576}')" "$seconds" "$status"
    fi
done

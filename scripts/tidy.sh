#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over our sources in the default
# build's compile_commands.json (src, apps, tests, fuzz; generated files and
# the third-party sources built in build/ are left out). Each finding is
# printed once, however many files include its header; any finding fails.
# Arguments narrow the run to those sources (a header is checked through
# the sources that include it): scripts/tidy.sh src/gif/GIFEncoder.cpp
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
db=${QUARNET_TIDY_BUILD:-build}
[ -f "$db/compile_commands.json" ] || cmake --preset default >/dev/null
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
    echo "tidy: clang-tidy not found (scripts/setup.sh installs it)" >&2
    exit 1
}
ours="^$root/(src|apps|tests|fuzz)/"

# the database lists a source once per target that builds it, and one
# removed since the build was configured until it is configured again
mapfile -t files < <(python3 - "$db/compile_commands.json" "$ours" "$@" <<'PY'
import json, os, re, sys
db, ours, wanted = sys.argv[1], re.compile(sys.argv[2]), {os.path.abspath(a) for a in sys.argv[3:]}
seen = set()
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path in seen or not ours.search(path) or (wanted and path not in wanted) or not os.path.exists(path):
        continue
    seen.add(path)
    print(path)
PY
)
if ((${#files[@]} == 0)); then
    echo "tidy: no file of the build matches ${*:-the tree}" >&2
    exit 1
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export tidy db ours out
printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -I{} bash -c '
    log="$out/$(printf %s "$1" | md5sum | cut -c1-16)"
    "$tidy" -p "$db" --quiet --header-filter="$ours" --warnings-as-errors="*" "$1" >"$log.out" 2>"$log.err" \
        || { echo "$1" >"$log.failed"; }
' _ {}

# A diagnostic is its first line and the notes and source lines below it.
findings=$(cat "$out"/*.out | awk -v root="$root/" '
    /^[^ ].*:[0-9]+:[0-9]+: (warning|error): / { key = $0; fresh = !(key in seen); seen[key] = 1; if (fresh) n++ }
    key != "" && fresh { line = $0; if (index(line, root) == 1) line = substr(line, length(root) + 1); print line }
    END { print n + 0 > "/dev/stderr" }
' 2>"$out/count")
count=$(cat "$out/count")
failed=$(find "$out" -name "*.failed" | wc -l)
if ((count > 0)); then
    printf '%s\n' "$findings"
    echo "tidy: $count finding(s) in ${#files[@]} files" >&2
    exit 1
fi
if ((failed > 0)); then
    # clang-tidy stopped without a diagnostic of its own: show why
    for f in "$out"/*.failed; do cat "$f" "${f%.failed}.err"; done >&2
    echo "tidy: clang-tidy failed on $failed file(s)" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files clean"

#!/usr/bin/env bash
# clang-format with the tree's .clang-format over our C and C++ sources
# (tracked files and new ones git does not ignore).
#   scripts/format.sh           formats them in place
#   scripts/format.sh --check   changes nothing: names each file that
#                               differs with its count of changed lines,
#                               and fails if any does
# Further arguments narrow it to those files.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
# Versions break lines differently; the style is tuned on 14.
format=$(command -v clang-format-14 || command -v clang-format) || {
    echo "format: clang-format not found (scripts/setup.sh installs it)" >&2
    exit 1
}
if (($#)); then
    files=("$@")
else
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' | sort -u)
fi
if ((${#files[@]} == 0)); then
    echo "format: no files" >&2
    exit 1
fi

if ((check == 0)); then
    printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 8 "$format" -i --style=file
    exit 0
fi

export format
report=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -I{} bash -c '
    n=$("$format" --style=file "$1" | diff -- "$1" - | grep -c "^<" || true)
    [ "$n" -eq 0 ] || echo "$n $1"
' _ {} | sort -k2)
if [ -n "$report" ]; then
    awk '{ print $2 ": " $1 " line(s) differ"; total += $1 } END { print "format: " total " line(s) in " NR " file(s) differ (scripts/format.sh formats them)" }' <<<"$report" >&2
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format has them"

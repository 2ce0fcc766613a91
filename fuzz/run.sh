#!/bin/sh
# Runs one libFuzzer target: fuzz/run.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
# Builds the "fuzz" preset (clang, sanitizers) when needed, seeds a working
# corpus from fuzz/TARGET/seeds and prints executions, coverage and findings.
# Crashing inputs land in build-fuzz/findings/TARGET/.
set -eu
target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

# The fuzz build needs clang and its sanitizer and libFuzzer runtimes.
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
    break
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  cmake --preset fuzz -S "$root" >/dev/null
fi
cmake --build "$build" --target "${target}_fuzzer" -j6 >/dev/null

seeds=$root/fuzz/$target/seeds
if [ ! -d "$seeds" ] && cmake --build "$build" --target "${target}_seeds" >/dev/null 2>&1; then
  mkdir -p "$seeds"
  "$build/bin/${target}_seeds" "$seeds"
fi
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
log=$build/fuzz-$target.log

set +e
"$build/bin/${target}_fuzzer" "$corpus" ${seeds:+$( [ -d "$seeds" ] && echo "$seeds")} \
  -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$@" >"$log" 2>&1
status=$?
set -e

grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | tail -2 || true
grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
echo "corpus: $(ls "$corpus" | wc -l) files"
found=$(ls "$findings" | wc -l)
echo "findings: $found in $findings"
[ "$found" -eq 0 ] || ls "$findings"
echo "log: $log (exit $status)"
exit $status

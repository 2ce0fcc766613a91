#!/bin/sh
# Runs one libFuzzer target: fuzz/run.sh TARGET SECONDS [LIBFUZZER OPTIONS...]
# Builds the "fuzz" preset (clang, sanitizers) when needed, seeds a working
# corpus from fuzz/TARGET/seeds and the kept corpus fuzz/TARGET/corpus, and
# prints executions, coverage and findings. Crashing inputs land in
# BUILD/findings/TARGET/. QUARNET_FUZZ_BUILD names another build folder
# (configured like the preset) than build-fuzz.
set -eu
target=${1:?usage: fuzz/run.sh TARGET SECONDS}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARNET_FUZZ_BUILD:-$root/build-fuzz}

# The fuzz build needs clang and its sanitizer and libFuzzer runtimes.
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
    break
  fi
done

if [ ! -f "$build/build.ninja" ]; then
  if [ -n "${QUARNET_FUZZ_BUILD:-}" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DQUARNET_FUZZ=ON -DQUARNET_TESTS=OFF >/dev/null
  else
    cmake --preset fuzz -S "$root" >/dev/null
  fi
fi
[ -n "${QUARNET_FUZZ_NO_BUILD:-}" ] || cmake --build "$build" --target "${target}_fuzzer" -j"$(nproc)" >/dev/null

seeds=$root/fuzz/$target/seeds
if [ ! -d "$seeds" ] && cmake --build "$build" --target "${target}_seeds" >/dev/null 2>&1; then
  mkdir -p "$seeds"
  "$build/bin/${target}_seeds" "$seeds"
fi
kept=$root/fuzz/$target/corpus
corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
log=$build/fuzz-$target.log
inputs=""
for d in "$seeds" "$kept"; do [ -d "$d" ] && inputs="$inputs $d"; done

set +e
# shellcheck disable=SC2086  # the input folders are separate words
"$build/bin/${target}_fuzzer" "$corpus" $inputs \
  -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$@" >"$log" 2>&1
status=$?
set -e

# One process prints INITED/DONE lines; -fork=N prints "#N: cov: ..." lines.
grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | tail -2 || true
grep -E '^#[0-9]+: cov: ' "$log" | tail -1 || true
grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
echo "corpus: $(ls "$corpus" | wc -l) files"
found=$(ls "$findings" | wc -l)
echo "findings: $found in $findings"
[ "$found" -eq 0 ] || ls "$findings"
echo "log: $log (exit $status)"
exit $status

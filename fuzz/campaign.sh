#!/bin/sh
# The long fuzz campaign: all six targets at once for SECONDS each, on
# eight cores (fork mode, going on past findings), then each working corpus
# minimised into fuzz/TARGET/corpus. fuzz/campaign.sh SECONDS
# Figures per target: BUILD/fuzz-TARGET.log and the summary printed here.
set -eu
seconds=${1:?usage: fuzz/campaign.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARNET_FUZZ_BUILD:-$root/build-fuzz}
export QUARNET_FUZZ_BUILD="$build"

for target in bmp gif jpeg page png webp; do
  "$root/fuzz/run.sh" "$target" 1 -runs=0 >/dev/null 2>&1 || true   # builds and seeds
done
export QUARNET_FUZZ_NO_BUILD=1
common="-ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -timeout=20"
# shellcheck disable=SC2086
"$root/fuzz/run.sh" bmp "$seconds" -fork=1 $common >"$build/summary-bmp.txt" 2>&1 &
# shellcheck disable=SC2086
"$root/fuzz/run.sh" gif "$seconds" -fork=2 $common >"$build/summary-gif.txt" 2>&1 &
# shellcheck disable=SC2086
"$root/fuzz/run.sh" jpeg "$seconds" -fork=2 -max_len=65536 $common >"$build/summary-jpeg.txt" 2>&1 &
# shellcheck disable=SC2086
"$root/fuzz/run.sh" page "$seconds" -fork=1 -max_len=16384 $common >"$build/summary-page.txt" 2>&1 &
# shellcheck disable=SC2086
"$root/fuzz/run.sh" png "$seconds" -fork=1 $common >"$build/summary-png.txt" 2>&1 &
# shellcheck disable=SC2086
"$root/fuzz/run.sh" webp "$seconds" -fork=1 -max_len=65536 $common >"$build/summary-webp.txt" 2>&1 &
wait

"$root/fuzz/minimise.sh"
for target in bmp gif jpeg page png webp; do
  echo "== $target"
  cat "$build/summary-$target.txt"
done

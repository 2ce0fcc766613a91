#!/bin/sh
# Minimises each target's working corpus (BUILD/corpus/TARGET) together with
# the kept one into fuzz/TARGET/corpus: the fewest inputs that give the same
# coverage. fuzz/minimise.sh [TARGET...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARNET_FUZZ_BUILD:-$root/build-fuzz}
[ $# -gt 0 ] || set -- bmp gif jpeg page png webp
for target in "$@"; do
  kept=$root/fuzz/$target/corpus
  fresh=$build/minimised/$target
  rm -rf "$fresh"
  mkdir -p "$fresh" "$kept"
  "$build/bin/${target}_fuzzer" -merge=1 -rss_limit_mb=2048 -timeout=20 "$fresh" "$kept" "$build/corpus/$target" \
    >"$build/merge-$target.log" 2>&1
  rm -rf "$kept"
  mv "$fresh" "$kept"
  echo "$target: $(ls "$kept" | wc -l) inputs, $(du -sk "$kept" | cut -f1) KB kept"
done

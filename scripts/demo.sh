#!/usr/bin/env bash
# Runs a gallery on a copy of the sample pictures and says where the page is.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-/tmp/quarnet-demo}"
rm -rf "$out"
mkdir -p "$out"
cp samples/pictures/* "$out"/
build/bin/quarnet gallery "$out"

#!/usr/bin/env bash
# Runs every benchmark harness in bench/ one after the other and prints
# their ratios. Each harness installs what it needs and caches its inputs
# under bench/work/.
set -euo pipefail
cd "$(dirname "$0")"
for harness in */run.sh; do
    echo "== ${harness%/run.sh}"
    bash "$harness" "$@"
done

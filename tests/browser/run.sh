#!/usr/bin/env bash
# The grid page's browser tests: installs playwright-core and axe-core from
# the committed lock into WORK_DIR (npm ci, only when the lock changed),
# then drives headless Chromium through grid-page.mjs.
#
#   tests/browser/run.sh QUARNET WORK_DIR [SCREENSHOT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
work=$2
shots=${3:-}
command -v node > /dev/null || { echo "node is not installed"; exit 77; }
command -v npm > /dev/null || { echo "npm is not installed"; exit 77; }
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [[ ! -d $work/node_modules ]]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
[[ -z $shots ]] || mkdir -p "$shots"
exec node "$here/grid-page.mjs" "$program" "$here/../../samples/pictures" "$work" $shots

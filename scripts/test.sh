#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
ctest --preset default
# One more configuration, built but not tested again: Release with clang,
# warnings as errors, so warnings that only the optimiser or only the other
# compiler gives cannot creep in. QUARNET_SKIP_CLANG_RELEASE=1 leaves it out.
if [ "${QUARNET_SKIP_CLANG_RELEASE:-0}" != 1 ]; then
    cmake --preset clang-release >/dev/null
    cmake --build --preset clang-release -j "$(nproc)"
fi

#!/usr/bin/env bash
# Builds everything and runs every test: the Linux tests, then the Wine
# tests of Quarnet.dll. QUARNET_LINUX_ONLY=1 runs the Linux part alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# System calls only in the platform layer's posix/ and win32/ bodies.
scripts/check-headers.sh
# The sources as .clang-format has them (scripts/format.sh formats them).
scripts/format.sh --check
ctest --preset default -j "$(nproc)"
# clang-tidy (.clang-tidy) over the default build's sources; QUARNET_FAST=1
# leaves it out as well.
if [ "${QUARNET_FAST:-0}" != 1 ]; then
    scripts/tidy.sh
fi
# The same tests under the address and undefined-behaviour sanitizers (a
# Debug build of its own). QUARNET_FAST=1 leaves it out in the inner loop.
if [ "${QUARNET_FAST:-0}" != 1 ]; then
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j "$(nproc)"
    ctest --preset sanitize -j "$(nproc)"
fi
# One more configuration, built but not tested again: Release with clang,
# warnings as errors, so warnings that only the optimiser or only the other
# compiler gives cannot creep in. QUARNET_SKIP_CLANG_RELEASE=1 leaves it out.
if [ "${QUARNET_SKIP_CLANG_RELEASE:-0}" != 1 ]; then
    cmake --preset clang-release >/dev/null
    cmake --build --preset clang-release -j "$(nproc)"
fi
if [ "${QUARNET_LINUX_ONLY:-0}" != 1 ]; then
    # the DLL's export and import tables, then the library under Wine
    ctest --preset win32 -j "$(nproc)"
    QUARNET_FPC_DIR=build-win32/fpc tests/win32/run.sh build-win32/bin/Quarnet.dll build/bin/quarnet build-win32/wine-tests
    # The real window on a virtual screen: controls, input, screenshots.
    tests/win32/ui/run.sh build-win32/bin/Quarnet.dll build build-win32/ui-tests
fi

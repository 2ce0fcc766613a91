#!/usr/bin/env bash
# Fails when a system header is included above the platform layer: only the
# posix/ and win32/ bodies under src/platform may call the system directly,
# so that every other file builds alike for Linux and Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|dirent|fcntl|strings|windows|io|direct)\.h>|^[[:space:]]*#[[:space:]]*include[[:space:]]*<sys/'
found=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' "$pattern" src apps \
    | grep -vE '^src/platform/([^:]*/)?(posix|win32)/' || true)
if [ -n "$found" ]; then
    echo "System headers outside src/platform/**/{posix,win32} (move the call into the platform layer):" >&2
    echo "$found" >&2
    exit 1
fi
echo "check-headers: no system header above the platform layer"

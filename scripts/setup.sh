#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (only the
# missing ones), then configures and builds the default preset and the
# Windows part (the win32 preset: Quarnet.dll, plus the Free Pascal cross
# compiler for its host). QUARNET_LINUX_ONLY=1 leaves the Windows part out.
set -euo pipefail
cd "$(dirname "$0")/.."

lists=(scripts/deps.txt)
[ "${QUARNET_LINUX_ONLY:-0}" = 1 ] || lists+=(scripts/deps-win32.txt)
mapfile -t wanted < <(grep -hv '^#' "${lists[@]}" | sed '/^\s*$/d')
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    echo "Installing: ${missing[*]}"
    # wine32 is an i386 package
    for p in "${missing[@]}"; do
        if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
            $SUDO dpkg --add-architecture i386
        fi
    done
    $SUDO apt-get update -qq
    # Wine's i386 libraries pull shared amd64 ones (libc6 among them) to their level.
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
        -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

if [ "${QUARNET_LINUX_ONLY:-0}" != 1 ]; then
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "$(nproc)"
    # the Pascal host, next to a copy of the library it imports
    ppc="$(scripts/win32/build-fpc.sh build-win32/fpc | tail -1)"
    mkdir -p build-win32/host/units
    $ppc -O1 -FEbuild-win32/host -FUbuild-win32/host/units hosts/pascal/quarnethost.pas >build-win32/host/build.log 2>&1 \
        || { cat build-win32/host/build.log >&2; exit 1; }
    cp build-win32/bin/Quarnet.dll build-win32/host/
fi

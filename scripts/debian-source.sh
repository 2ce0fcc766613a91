#!/usr/bin/env bash
# Fetches and unpacks Debian's source package of a library we build
# ourselves, with Debian's patches applied (dpkg-source).
#
#   scripts/debian-source.sh PACKAGE WORK_DIR
#
# Empties WORK_DIR, unpacks there and prints two lines: the source folder
# and the Debian version. Needs apt's source lists: a deb-src entry for the
# configured suite is added when none exists (root, or sudo).
set -euo pipefail

package=$1
work=$2

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# A deb-src line for the suite the machine installs from, unless one exists.
ensure_deb_src() {
    if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local uri suite
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
        suite=$(awk '/^Suites:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [[ -z ${uri:-} && -f /etc/apt/sources.list ]]; then
        read -r uri suite < <(awk '$1 == "deb" && $2 !~ /^\[/ {print $2, $3; exit}' /etc/apt/sources.list)
    fi
    if [[ -z ${uri:-} || -z ${suite:-} ]]; then
        . /etc/os-release
        uri=http://deb.debian.org/debian
        suite=${VERSION_CODENAME:-bookworm}
    fi
    echo "$package: adding deb-src $uri $suite main" >&2
    as_root tee /etc/apt/sources.list.d/quarnet-deb-src.sources > /dev/null <<EOT
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOT
    as_root apt-get update -qq
}

rm -rf "$work"
mkdir -p "$work"
ensure_deb_src
(
    cd "$work"
    # Unpacked by dpkg-source (dpkg-dev); the download runs as the caller.
    if ! apt-get source -qq "$package" > source.log 2>&1; then
        # Lists may be older than the deb-src entry (added by someone else).
        as_root apt-get update -qq
        apt-get source -qq "$package" > source.log 2>&1 || { cat source.log >&2; exit 1; }
    fi
)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
dsc=$(find "$work" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)
if [[ -z $source_dir || -z $dsc ]]; then
    echo "$package: apt-get source $package unpacked nothing" >&2
    exit 1
fi
echo "$source_dir"
awk '/^Version:/ {print $2; exit}' "$dsc"

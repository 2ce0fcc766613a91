#!/usr/bin/env bash
# The Debian package as a user meets it: CPack makes quarnet_VERSION_ARCH.deb
# with its Depends, copyright, changelog, man pages and completion; lintian
# finds no error in it; apt-get installs it on this machine; the installed
# programs make a gallery of a copy of the samples, show a GIF and load the
# module; removing the package leaves nothing of it under /usr.
#
# Skipped (exit 77) where dpkg or apt-get is missing, without root or a sudo
# that asks no password, and when a quarnet package that this test did not
# install is already there. One run at a time per machine (a lock), and the
# package is removed again however the run ends.
#
#   package.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) version=$3
samples=$source/samples/pictures

skip() {
    echo "SKIP: $*"
    exit 77
}
for tool in dpkg dpkg-deb dpkg-query apt-get cpack flock; do
    command -v "$tool" >/dev/null || skip "no $tool on this machine: the Debian package is not tested"
done
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
else
    skip "installing a package needs root or a sudo that asks no password"
fi
arch=$(dpkg --print-architecture)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures checks failed" >&2
        exit 1
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/quarnet-package.XXXXXX")
# apt reads the package as its own user.
chmod 755 "$work"
marker=/var/tmp/quarnet-package-test.installed
installed=0
remove_package() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 quarnet \
        >"$work/purge.log" 2>&1 || "${as_root[@]}" dpkg --purge quarnet >>"$work/purge.log" 2>&1
}
cleanup() {
    if [ "$installed" -eq 1 ]; then
        remove_package || echo "could not remove the quarnet package: $(cat "$work/purge.log")" >&2
        "${as_root[@]}" rm -f "$marker"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# One package test at a time on this machine, whichever build tree runs it.
lock=${TMPDIR:-/tmp}/quarnet-package-test.lock
touch "$lock" 2>/dev/null
exec 9<"$lock" || skip "cannot open the lock $lock"
flock -w 900 9 || { echo "FAIL: another package test kept $lock for 15 minutes" >&2; exit 1; }

is_installed() { dpkg-query -W -f='${Status}' quarnet 2>/dev/null | grep -q ' installed$'; }
if is_installed; then
    if [ -f "$marker" ]; then
        echo "removing the package a killed run of this test left installed"
        remove_package || { echo "FAIL: cannot remove it: $(cat "$work/purge.log")" >&2; exit 1; }
        "${as_root[@]}" rm -f "$marker"
    else
        skip "a quarnet package is installed on this machine and this test did not install it: left alone"
    fi
fi

# --- Build the package and look inside.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
deb=$work/package/quarnet_${version}_${arch}.deb
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb"), cpack made: $(ls "$work/package")" >&2; exit 1; }
chmod 644 "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quarnet ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
for needed in libc6 libstdc++6 libjpeg62-turbo; do
    [[ ", $depends" == *", $needed ("* ]] || fail "Depends lacks a versioned $needed: $depends"
done
grep -qx './triggers' <<<"$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)" || fail "no triggers control file"
grep -qx './shlibs' <<<"$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)" || fail "no shlibs control file"
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/quarnet ./usr/bin/quarnet-host ./usr/share/doc/quarnet/copyright \
    ./usr/share/doc/quarnet/changelog.gz ./usr/share/man/man1/quarnet.1.gz ./usr/share/man/man1/quarnet-gallery.1.gz \
    ./usr/share/man/man1/quarnet-gif.1.gz ./usr/share/man/man1/quarnet-host.1.gz \
    ./usr/share/bash-completion/completions/quarnet ./usr/include/quarnet/gif/GIFImage.h; do
    grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
outside=$(grep -v '^\./usr/' "$work/contents" | grep -vx './')
[ -z "$outside" ] || fail "files outside /usr: $outside"

if command -v lintian >/dev/null; then
    if ! lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
        fail "lintian reports errors: $(grep '^E:' "$work/lintian.log" | head -10)"
    fi
    grep -E '^(E|W):' "$work/lintian.log" | sed 's/^/lintian: /'
else
    echo "NOTE: lintian is not installed: the package is not linted"
fi
finish

# --- Install it on this machine.
find /usr -xdev 2>/dev/null | sort >"$work/usr-before"
installed=1
"${as_root[@]}" touch "$marker"
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" \
    >"$work/apt.log" 2>&1; then
    cat "$work/apt.log" >&2
    echo "FAIL: apt-get install" >&2
    exit 1
fi
is_installed || fail "dpkg does not list quarnet as installed"
dpkg -L quarnet | sort >"$work/package-files"

cd "$work" || exit 1
got=$(/usr/bin/quarnet --version) || fail "quarnet --version failed"
[ "$got" = "quarnet $version" ] || fail "quarnet --version says '$got'"
for program in /usr/bin/quarnet /usr/bin/quarnet-host /usr/lib/quarnet/modules/Quarnet.so; do
    ! ldd "$program" | grep -q 'not found' || fail "$program misses libraries: $(ldd "$program" | grep 'not found')"
done
mkdir pictures
cp "$samples"/* pictures/
/usr/bin/quarnet gallery -q --lang en "$work/pictures" >gallery.log 2>&1 || fail "quarnet gallery: $(cat gallery.log)"
pictures=$(find "$samples" -maxdepth 1 \( -name '*.bmp' -o -name '*.gif' -o -name '*.jpg' \) | wc -l)
thumbs=$(find pictures/Thumb -type f ! -name '.*' 2>/dev/null | wc -l)
[ "$thumbs" -eq "$pictures" ] || fail "$thumbs thumbnails for $pictures pictures"
grep -q 'small-label.gif' pictures/images.htm 2>/dev/null || fail "the index page lists no small-label.gif"
info=$(/usr/bin/quarnet gif info pictures/small-label.gif 2>&1) || fail "quarnet gif info: $info"
[[ $info == "screen: "* ]] || fail "quarnet gif info says: $info"
printf 'create 10 20 300 453 13 1 "Thumbnails" - 0x1000 40\nnr\nfree\n' >host-script.txt
QUARNET_REGISTRY=$work/registry.json /usr/bin/quarnet-host /usr/lib/quarnet/modules/Quarnet.so host-script.txt \
    >host.out 2>&1 || fail "quarnet-host with the installed module: $(head -5 host.out)"
! grep -q '^box:' host.out || fail "the installed module showed an error: $(grep '^box:' host.out | head -3)"
if command -v man >/dev/null; then
    [ "$(man -w quarnet-gallery 2>/dev/null)" = /usr/share/man/man1/quarnet-gallery.1.gz ] ||
        fail "man does not find quarnet-gallery(1)"
fi
if command -v pkg-config >/dev/null; then
    [ "$(pkg-config --modversion quarnet-gif 2>&1)" = "$version" ] || fail "pkg-config does not find quarnet-gif"
fi

# --- Remove it: nothing of it stays.
if ! remove_package; then
    cat "$work/purge.log" >&2
    echo "FAIL: apt-get purge" >&2
    exit 1
fi
installed=0
"${as_root[@]}" rm -f "$marker"
! is_installed || fail "quarnet is still installed after the purge"
find /usr -xdev 2>/dev/null | sort >"$work/usr-after"
# New entries that are the package's own or carry its name; anything else
# new came from elsewhere on the machine while the test ran.
comm -13 "$work/usr-before" "$work/usr-after" >"$work/usr-new"
left=$( (comm -12 "$work/usr-new" "$work/package-files"; grep -i quarnet "$work/usr-new") | sort -u)
[ -z "$left" ] || fail "left under /usr after removal: $(head -10 <<<"$left" | tr '\n' ' ')"
finish
echo "quarnet_${version}_${arch}.deb: linted, installed, used and removed without a trace"

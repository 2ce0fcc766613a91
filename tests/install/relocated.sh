#!/usr/bin/env bash
# cmake --install into a temporary prefix, then move the whole prefix away:
# from the new place the programs run, the module loads and makes a gallery,
# and a program built against the installed codec (pkg-config, then CMake's
# find_package) decodes a GIF. No installed file names the build tree or the
# prefix it was installed into, and every run path is relative to $ORIGIN.
#
#   relocated.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) version=$3
samples=$source/samples/pictures
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/quarnet-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# The programs under test must find their libraries by themselves.
unset LD_LIBRARY_PATH PKG_CONFIG_PATH CMAKE_PREFIX_PATH QUARNET_RESOURCES

if ! cmake --install "$build" --prefix "$work/staged" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi
mv "$work/staged" "$work/moved"
prefix=$work/moved

# --- The layout.
pc=$(find "$prefix" -name quarnet-gif.pc -print -quit)
[ -n "$pc" ] || { echo "FAIL: no quarnet-gif.pc installed" >&2; exit 1; }
libdir=$(dirname "$(dirname "$pc")")
for file in bin/quarnet bin/quarnet-host include/quarnet/gif/GIFImage.h include/quarnet/platform/graphics/Bitmap.h \
    share/bash-completion/completions/quarnet share/doc/quarnet/copyright \
    share/man/man1/quarnet.1.gz share/man/man1/quarnet-gallery.1.gz share/man/man1/quarnet-gif.1.gz \
    share/man/man1/quarnet-host.1.gz; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
for file in quarnet/modules/Quarnet.so libquarnet_gif.so cmake/QuarnetGif/QuarnetGifConfig.cmake; do
    [ -e "$libdir/$file" ] || fail "${libdir#"$prefix"/}/$file is not installed"
done
# The module's folder holds the module only.
modules=$(ls "$libdir/quarnet/modules")
[ "$modules" = Quarnet.so ] || fail "the module folder holds: $modules"

# --- Every ELF file: relative run paths, no path of the build tree, the
# source tree outside the debug information, or the first prefix.
mapfile -t elves < <(find "$prefix" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print)
[ "${#elves[@]}" -ge 7 ] || fail "only ${#elves[@]} ELF files installed"
for elf in "${elves[@]}"; do
    name=${elf#"$prefix"/}
    readelf -d "$elf" | grep -q '(RPATH)' && fail "$name has an RPATH entry (RUNPATH wanted)"
    runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    IFS=: read -ra entries <<<"$runpath"
    for entry in "${entries[@]}"; do
        case $entry in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) fail "$name has run path entry $entry" ;;
        esac
    done
    objcopy --strip-debug "$elf" "$work/stripped"
    named=$(strings "$work/stripped" | grep -F "$source/" | head -3 | tr '\n' ' ')
    [ -z "$named" ] || fail "$name names the source tree: $named"
    if ldd "$elf" | grep -q 'not found'; then
        fail "$name misses libraries: $(ldd "$elf" | grep 'not found' | tr -s ' \t' ' ')"
    fi
done
if grep -rlF "$build" "$prefix" >"$work/named-build"; then
    fail "files that name the build tree: $(tr '\n' ' ' <"$work/named-build")"
fi
if grep -rlF "$work/staged" "$prefix" >"$work/named-prefix"; then
    fail "files that name the prefix they were installed into: $(tr '\n' ' ' <"$work/named-prefix")"
fi

# --- The programs, from the moved prefix and another working folder.
cd "$work"
got=$("$prefix/bin/quarnet" --version) || fail "quarnet --version failed"
[ "$got" = "quarnet $version" ] || fail "quarnet --version says '$got', not 'quarnet $version'"

# A gallery made by the installed program equals the build tree's (the
# page names its folder: both folders have the same name).
mkdir -p installed/pictures built/pictures
cp "$samples"/* installed/pictures/
cp "$samples"/* built/pictures/
"$prefix/bin/quarnet" gallery -q --lang en "$work/installed/pictures" || fail "installed quarnet gallery failed"
"$build/bin/quarnet" gallery -q --lang en "$work/built/pictures" || fail "build tree's quarnet gallery failed"
pictures=$(find "$samples" -maxdepth 1 \( -name '*.bmp' -o -name '*.gif' -o -name '*.jpg' \) | wc -l)
thumbs=$(find installed/pictures/Thumb -type f ! -name '.*' 2>/dev/null | wc -l)
[ "$thumbs" -eq "$pictures" ] || fail "$thumbs thumbnails for $pictures pictures"
sed -i "s|$work/installed/|$work/built/|" installed/pictures/images.htm
# The two runs may fall in different seconds: the date line is no difference.
sed -i 's/^created from: .*/created from: (date)\r/' installed/pictures/images.htm built/pictures/images.htm
# The records of the run hold file times, never alike.
diff -r -x .gallery-state installed/pictures built/pictures >"$work/gallery.diff" ||
    fail "the installed gallery differs: $(head -5 "$work/gallery.diff")"

# The module loads from its folder, finds its forms and makes the gallery.
mkdir module-pictures
cp "$samples"/* module-pictures/
cat >host-script.txt <<EOF
create 10 20 300 453 13 1 "Thumbnails" - 0x1000 40
folder $work/module-pictures
click HotSpeedButtonOK
free
EOF
QUARNET_REGISTRY=$work/registry.json "$prefix/bin/quarnet-host" "$libdir/quarnet/modules/Quarnet.so" host-script.txt \
    >host.out 2>host.err || fail "quarnet-host failed: $(cat host.err host.out | head -5)"
grep -q '^box:' host.out && fail "the module showed an error: $(grep '^box:' host.out | head -3)"
grep -q '^received 9999 ' host.out || fail "the module did not report a finished run: $(head -5 host.out)"
[ -f module-pictures/images.htm ] || fail "the module wrote no index page"

# --- A program of someone else's, built with pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
got=$(pkg-config --modversion quarnet-gif) || fail "pkg-config does not know quarnet-gif"
[ "$got" = "$version" ] || fail "quarnet-gif.pc has version $got, not $version"
gif=$samples/small-label.gif
"$prefix/bin/quarnet" gif decode -o expected.raw "$gif" || fail "quarnet gif decode failed"
screen=$("$prefix/bin/quarnet" gif info "$gif" | sed -n 's/^screen: \([0-9]*\) x \([0-9]*\),.*/\1 x \2/p')
# shellcheck disable=SC2046
if c++ -std=c++20 -o decode-pc "$here/consumer/decode.cpp" $(pkg-config --cflags --libs quarnet-gif) \
    -Wl,-rpath,"$(pkg-config --variable=libdir quarnet-gif)" 2>pc-build.log; then
    out=$(./decode-pc "$gif" got-pc.raw) || fail "the pkg-config program failed: $out"
    [[ $out == "screen $screen, "* ]] || fail "the pkg-config program says '$out', gif info says screen $screen"
    cmp -s expected.raw got-pc.raw || fail "the pkg-config program decodes other pixels than quarnet gif decode"
else
    fail "building against quarnet-gif.pc failed: $(head -20 pc-build.log)"
fi

# --- The same through find_package(QuarnetGif).
if cmake -S "$here/consumer" -B consumer-build -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    >cmake-consumer.log 2>&1 && cmake --build consumer-build >>cmake-consumer.log 2>&1; then
    out=$(consumer-build/decode "$gif" got-cmake.raw) || fail "the find_package program failed: $out"
    cmp -s expected.raw got-cmake.raw || fail "the find_package program decodes other pixels than quarnet gif decode"
else
    fail "building with find_package(QuarnetGif) failed: $(tail -20 cmake-consumer.log)"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "installed, moved and used: ${#elves[@]} ELF files, $pictures pictures, codec built against twice"

#!/usr/bin/env bash
# Cross-builds libjpeg-turbo (the libjpeg 6b API, library version 62, as
# Debian's libjpeg62-turbo on Linux) for 32-bit Windows, static, from
# Debian's own source package, into the Windows build tree.
#
#   scripts/win32/build-libjpeg.sh [BUILD_DIR]     (default: build-win32)
#
# Leaves BUILD_DIR/libjpeg/{include,lib/libjpeg.a}, BUILD_DIR/libjpeg/VERSION
# (the Debian version that apt-get source fetched) and the licence notice
# that goes with the DLL (BUILD_DIR/libjpeg/licence/{LICENSE.md,README.ijg}).
# Does nothing when that is there already; a library built before the
# notice was kept only gets the notice. Needs apt's source lists
# (scripts/debian-source.sh).
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-win32}
mkdir -p "$build"
build=$(cd "$build" && pwd)
prefix=$build/libjpeg
work=$build/libjpeg-work
toolchain=$here/cmake/toolchains/mingw-i686.cmake

built=0
if [[ -f $prefix/lib/libjpeg.a && -f $prefix/include/jpeglib.h && -f $prefix/VERSION ]]; then
    built=1
    if [[ -f $prefix/licence/LICENSE.md && -f $prefix/licence/README.ijg ]]; then
        echo "libjpeg for win32: libjpeg-turbo $(cat "$prefix/VERSION") (already built in $prefix)"
        exit 0
    fi
fi

# Debian's source, its patches applied.
{ read -r source_dir; read -r version; } < <("$here/scripts/debian-source.sh" libjpeg-turbo "$work")
if [[ -z ${source_dir:-} || -z ${version:-} ]]; then
    echo "libjpeg for win32: no source package" >&2
    exit 1
fi
echo "libjpeg for win32: libjpeg-turbo $version (Debian source package, from apt-get source)"

# The notice a binary that contains the library must carry.
mkdir -p "$prefix/licence"
cp "$source_dir/LICENSE.md" "$source_dir/README.ijg" "$prefix/licence/"
if [[ $built = 1 ]]; then
    if [[ $version != "$(cat "$prefix/VERSION")" ]]; then
        echo "libjpeg for win32: the notice is of $version, the library of $(cat "$prefix/VERSION")" >&2
    fi
    echo "libjpeg for win32: licence notice added to $prefix"
    exit 0
fi

# Debian's patches are applied by dpkg-source; the build uses the package's
# own CMake, without the TurboJPEG API and with the 6b ABI (version 62).
cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF \
    -DWITH_SIMD=ON > "$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
grep -E 'SIMD extensions' "$work/configure.log" | sed 's/^/libjpeg for win32: /' || true
cmake --build "$work/build" -j8 --target jpeg-static > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }

mkdir -p "$prefix/include" "$prefix/lib"
cp "$work/build/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$source_dir/jpeglib.h" "$source_dir/jmorecfg.h" "$source_dir/jerror.h" "$work/build/jconfig.h" "$prefix/include/"
if ! grep -q 'JPEG_LIB_VERSION *62' "$prefix/include/jconfig.h"; then
    echo "libjpeg for win32: the built library is not version 62" >&2
    exit 1
fi
echo "$version" > "$prefix/VERSION"
echo "libjpeg for win32: installed into $prefix"

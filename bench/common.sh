# Shared by the bench harnesses: sourced, not run.

# ensure_packages NAME...: installs the Debian packages that are missing.
ensure_packages() {
    local need=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
    done
    if ((${#need[@]})); then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        echo "Installing: ${need[*]}"
        $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
    fi
}

# build_gif_bench SOURCE OUTPUT LIBDIR: (re)builds a bench program against
# the codec and giflib when the source or the codec is newer than it.
build_gif_bench() {
    local source=$1 output=$2 lib=$3
    if [ ! -x "$output" ] || [ "$source" -nt "$output" ] || [ "$lib/libquarnet_gif.so" -nt "$output" ]; then
        g++ -O2 -std=c++20 -I"$root/src" -o "$output" "$source" \
            -L"$lib" -Wl,-rpath,"$lib" -lquarnet_gif -lquarnet_graphics -lgif
    fi
}

# make_gallery_photos FOLDER: the gallery benchmark's photos, made once and
# kept (FOLDER/.complete): each wallpaper photograph of mate-backgrounds
# three times, at three of the widths 2000, 2600, 3200 and 4000, quality 90.
make_gallery_photos() {
    local photos=$1
    [ -f "$photos/.complete" ] && return 0
    rm -rf "$photos"
    mkdir -p "$photos"
    local widths=(2000 2600 3200 4000) n=0 src k w base
    for src in /usr/share/backgrounds/mate/nature/*.jpg; do
        for k in 0 1 2; do
            w=${widths[$(((n + k) % 4))]}
            base="$(basename "$src" .jpg)"
            convert "$src" -resize "${w}x" -quality 90 "$photos/${base}-${w}.jpg"
        done
        n=$((n + 1))
    done
    touch "$photos/.complete"
}

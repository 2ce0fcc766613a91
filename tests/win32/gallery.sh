# The gallery comparison of tests/win32/run.sh (sourced by it): the DLL,
# driven by the Pascal host over a Linux folder seen through Z:, writes the
# same page, thumbnails and converted JPEGs as the Linux build run with the
# same language and --encoding windows-1252 on a copy of the folder. Only the
# page's date line and the folder's own path in its head may differ.

gallery="$out/cases/gallery"
rm -rf "$gallery"
mkdir -p "$gallery/pictures"
(
    cd "$gallery/pictures" || exit 1
    # BMP: reduced (24 bit), drawn at full size, with a palette; odd names
    convert -size 400x300 gradient:red-blue "a b&c.bmp"
    convert -size 100x60 plasma:fractal "small.bmp"
    convert -size 310x200 plasma:fractal -colors 200 -type Palette BMP3:"pal8 (Kopie).bmp"
    # GIF: copied (small) and through the codec (large, and one interlaced)
    convert -size 120x80 plasma:fractal -colors 64 "x#1.gif"
    convert -size 700x350 gradient:yellow-navy -colors 128 "wide [2] ü.gif"
    convert -size 320x320 plasma:fractal -colors 32 -interlace GIF "inter 100%.gif"
    # JPEG: copied (small) and reduced
    convert -size 200x150 gradient:green-yellow -quality 85 "Bär 50%.jpg"
    convert -size 1200x900 plasma:fractal -quality 90 "big photo.jpg"
    echo "not a picture" >"notes.txt"
) || fail "gallery: cannot make the picture folder"

# compare_gallery NAME LEFT RIGHT: same files, same bytes, page masked.
compare_gallery() {
    local name="$1" left="$2" right="$3" problems=""
    local lfiles rfiles
    lfiles="$(cd "$left" && find . -type f | LC_ALL=C sort)"
    rfiles="$(cd "$right" && find . -type f | LC_ALL=C sort)"
    if [ "$lfiles" != "$rfiles" ]; then
        problems+="    files differ:"$'\n'"$(diff <(echo "$lfiles") <(echo "$rfiles") | sed 's/^/      /')"$'\n'
    fi
    local count=0 f
    while IFS= read -r f; do
        [ -f "$right/$f" ] || continue
        count=$((count + 1))
        if [ "$f" = "./images.htm" ]; then
            local mask='s#^<h2>\(Directory\|Verzeichnis\): .*</h2><p>#<h2>\1: FOLDER</h2><p>#;s#^\(created from\|erstellt am\): [0-9 .:]*#\1: DATE#'
            if ! diff <(sed "$mask" "$left/$f") <(sed "$mask" "$right/$f") >/dev/null; then
                problems+="    page differs beyond date and folder:"$'\n'
                problems+="$(diff <(sed "$mask" "$left/$f" | iconv -f WINDOWS-1252 -t UTF-8) <(sed "$mask" "$right/$f" | iconv -f WINDOWS-1252 -t UTF-8) | head -20 | sed 's/^/      /')"$'\n'
            fi
        elif ! cmp -s "$left/$f" "$right/$f"; then
            problems+="    $f differs"$'\n'
        fi
    done <<<"$lfiles"
    if [ -z "$problems" ] && [ "$count" -ge 10 ]; then
        pass "$name ($count files)"
    else
        fail "$name ($count files compared)"
        printf '%s' "$problems"
    fi
}

for language in 1 2; do
    lang=en
    [ $language = 1 ] || lang=de
    rm -rf "$gallery/wine-$lang" "$gallery/linux-$lang"
    cp -r "$gallery/pictures" "$gallery/wine-$lang"
    cp -r "$gallery/pictures" "$gallery/linux-$lang"
    "$quarnet" gallery --quiet --exact --lang $lang --encoding windows-1252 "$gallery/linux-$lang" \
        >"$gallery/linux-$lang.log" 2>&1 || fail "gallery: the Linux build failed on linux-$lang"
    saved_case "gallery through ModulSaveChanges, language $language: 9999 with lParam 2 reaches the host" \
        "$gallery/wine-$lang" "$language"
    compare_gallery "gallery, language $language: page, thumbnails and converted JPEGs as the Linux build's" \
        "$gallery/linux-$lang" "$gallery/wine-$lang"
done

# The module's window under Wine in a folder someone else filled (sourced by
# tests/win32/run.sh). Wine shows a Unix link to a file as the file it leads
# to (no reparse point; only its final path tells where it ends), a link to a
# folder as a reparse point, and no dangling link at all; it makes no links
# or junctions of its own (CreateSymbolicLink does nothing, setting a mount
# point fails). So the links here are made on the Unix side.

rules="$out/cases/rules"
rm -rf "$rules"
mkdir -p "$rules/outside"
printf 'private notes\n' >"$rules/outside/notes.txt"
printf 'the last page elsewhere\n' >"$rules/outside/page.htm"
cp "$here/../../samples/pictures/tiny.jpg" "$rules/outside/private.jpg"
# outside_sum: what must not change outside the picture folders
outside_sum() { (cd "$rules/outside" && find . -printf '%p %y %l\n' | LC_ALL=C sort && cat notes.txt page.htm private.jpg) | md5sum; }

# rules_folder NAME: a picture folder with two pictures of its own.
rules_folder() {
    mkdir -p "$rules/$1"
    cp "$here/../../samples/pictures/tiny.jpg" "$here/../../samples/pictures/small-label.gif" "$rules/$1/"
    echo "$rules/$1"
}

before="$(outside_sum)"

dir="$(rules_folder thumb-link-out)"
mkdir -p "$dir/Thumb"
ln -s ../../outside/notes.txt "$dir/Thumb/t_tiny.jpg"
host_case "a thumbnail name that is a link out: never written through, the run ends with Error 2" "$dir" <<'EOF2'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
box: Error 2
save = 0
free = 1
EOF2
[ -L "$dir/Thumb/t_tiny.jpg" ] && [ ! -e "$dir/images.htm" ] \
    && pass "... the link stays a link and no page is left cut short" \
    || fail "... the link stays a link and no page is left cut short"

dir="$(rules_folder thumb-folder)"
mkdir -p "$dir/Thumb/t_tiny.jpg"
host_case "a folder at a thumbnail name: the run ends with Error 2" "$dir" <<'EOF2'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
box: Error 2
save = 0
free = 1
EOF2
[ -d "$dir/Thumb/t_tiny.jpg" ] && [ -z "$(ls -A "$dir/Thumb/t_tiny.jpg")" ] && [ ! -e "$dir/images.htm" ] \
    && pass "... the folder is left empty and no page is written" \
    || fail "... the folder is left empty and no page is written"

dir="$(rules_folder picture-link-out)"
ln -s ../outside/private.jpg "$dir/secret.jpg"
ln -s tiny.jpg "$dir/inside.jpg"
saved_case "a picture that is a link out is not read; one that stays inside is" "$dir"
if grep -q 'inside\.jpg' "$dir/images.htm" && ! grep -q 'secret' "$dir/images.htm" \
    && [ -f "$dir/Thumb/t_inside.jpg" ] && [ ! -e "$dir/Thumb/t_secret.jpg" ]; then
    pass "... the page and the thumbnails hold the link inside, nothing of the link out"
else
    fail "... the page and the thumbnails hold the link inside, nothing of the link out"
    ls -la "$dir" "$dir/Thumb" | sed 's/^/    /'
fi

dir="$(rules_folder page-link-out)"
ln -s ../outside/page.htm "$dir/images.htm"
host_case "a page that is a link out is refused before anything is written" "$dir" <<'EOF2'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
box: The index page "images.htm" cannot be replaced: it is a link leading out of the folder.
save = 0
free = 1
EOF2
[ -L "$dir/images.htm" ] && [ ! -e "$dir/Thumb" ] \
    && pass "... the link stays, no thumbnail folder is made" \
    || fail "... the link stays, no thumbnail folder is made"

dir="$(rules_folder page-link-inside)"
printf 'an old page\n' >"$dir/old.htm"
ln -s old.htm "$dir/images.htm"
saved_case "a page that is a link inside is replaced itself" "$dir"
[ -f "$dir/images.htm" ] && [ ! -L "$dir/images.htm" ] && grep -q 'tiny\.jpg' "$dir/images.htm" \
    && [ "$(cat "$dir/old.htm")" = "an old page" ] \
    && pass "... a page of its own in the link's place, the file it led to unchanged" \
    || fail "... a page of its own in the link's place, the file it led to unchanged"

dir="$(rules_folder page-hard-link-out)"
ln "$rules/outside/page.htm" "$dir/images.htm"
saved_case "a page that is a hard link to a file outside is replaced, not written into" "$dir"

dir="$(rules_folder thumbs-link-out)"
ln -s ../outside "$dir/Thumb"
host_case "a thumbnail folder that is a link out is refused before anything is written" "$dir" <<'EOF2'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
box: The thumbnail folder "Thumb" with the prefix "t_" lies outside the picture folder: thumbnails are written only inside it.
save = 0
free = 1
EOF2

dir="$(rules_folder dangling-out)"
mkdir -p "$dir/Thumb"
ln -s ../../outside/made-by-run.jpg "$dir/Thumb/t_tiny.jpg"
ln -s ../outside/made-by-run.htm "$dir/images.htm"
saved_case "dangling links out at the page and a thumbnail: replaced themselves, nothing made outside" "$dir"
[ -f "$dir/images.htm" ] && [ ! -L "$dir/images.htm" ] && [ -f "$dir/Thumb/t_tiny.jpg" ] && [ ! -L "$dir/Thumb/t_tiny.jpg" ] \
    && pass "... the page and the thumbnail are files of the folder" \
    || fail "... the page and the thumbnail are files of the folder"

dir="$(rules_folder pipes)"
mkfifo "$dir/stuck.jpg" "$dir/stuck.gif"
saved_case "pipes at picture names are never waited on: skipped, the run ends" "$dir"
grep -q 'tiny\.jpg' "$dir/images.htm" && ! grep -q 'stuck' "$dir/images.htm" && [ -p "$dir/stuck.jpg" ] \
    && pass "... the page holds the pictures, not the pipes" \
    || fail "... the page holds the pictures, not the pipes"

dir="$(rules_folder page-pipe)"
mkfifo "$dir/images.htm"
host_case "a pipe at the page's name is refused, never waited on" "$dir" <<'EOF2'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
box: The index page "images.htm" cannot be replaced: it is a pipe.
save = 0
free = 1
EOF2

dir="$(rules_folder thumb-pipe)"
mkdir -p "$dir/Thumb"
mkfifo "$dir/Thumb/t_tiny.jpg"
host_case "a pipe at a thumbnail name is never written into: the run ends with Error 2" "$dir" <<'EOF2'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
box: Error 2
save = 0
free = 1
EOF2

# A thumbnail folder flipped from the Unix side, all the while, between a
# link to a folder inside (5 ms) and a link out (0.1 ms), while the window's
# run writes many thumbnails: each run ends, and nothing is ever made
# outside, not even a temporary file. A run ends with a box when it meets
# the link out.
dir="$(rules_folder thumbs-flipped)"
for i in $(seq -w 1 60); do cp "$dir/tiny.jpg" "$dir/p$i.jpg"; done
mkdir -p "$dir/thumbs-real" "$rules/flip-outside"
printf 'create 100 120 400 500 13 1 "Galerie" - 0x1000 1\nsave\nfree\n' >"$out/cases/flipped.script"
"$bin/flip" "$dir" Thumb thumbs-real ../flip-outside 5000 100 &
flipper=$!
flip_ended=0
for run in 1 2 3 4 5 6 7 8; do
    (cd "$dir" && wine_run wine "$bin/quarnethost.exe" "$(zpath "$out/cases/flipped.script")") >"$out/cases/flipped.$run.log" 2>&1 \
        && flip_ended=$((flip_ended + 1))
done
kill "$flipper"
wait "$flipper" 2>/dev/null
made_outside="$(ls -A "$rules/flip-outside" | wc -l)"
if [ "$flip_ended" -eq 8 ] && [ "$made_outside" -eq 0 ] && [ -n "$(ls -A "$dir/thumbs-real")" ]; then
    pass "a thumbnail folder flipped between a link inside and a link out: thumbnails inside, nothing made outside ($(ls -A "$dir/thumbs-real" | wc -l) made inside)"
else
    fail "a thumbnail folder flipped between a link inside and a link out: thumbnails inside, nothing made outside"
    echo "    $flip_ended of 8 runs ended, $made_outside files made outside: $(ls -A "$rules/flip-outside" | head -3 | tr '\n' ' ')"
fi

if [ "$(outside_sum)" = "$before" ] && [ ! -e "$rules/outside/made-by-run.jpg" ] && [ ! -e "$rules/outside/made-by-run.htm" ]; then
    pass "nothing outside the picture folders was read into a page, changed or made"
else
    fail "nothing outside the picture folders was read into a page, changed or made"
    ls -la "$rules/outside" | sed 's/^/    /'
fi
if find "$rules" -type f -name images.htm -exec grep -l 'private notes\|the last page elsewhere' {} + | grep -q .; then
    fail "no page holds the bytes of a file outside"
else
    pass "no page holds the bytes of a file outside"
fi

# The cases of tests/win32/ui/run.sh (sourced by it).

# expect_lines NAME FILE LINE...: every LINE (a fixed text) is a line of FILE.
expect_lines() {
    local name="$1" file="$2" missing=""
    shift 2
    local line
    for line in "$@"; do
        grep -qxF -- "$line" "$file" || missing+="    missing: $line"$'\n'
    done
    if [ -z "$missing" ]; then
        pass "$name"
    else
        fail "$name"
        printf '%s' "$missing"
        sed 's/^/    | /' "$file" | head -60
    fi
}

# walk_of FILE N: the Nth walk (1 = first) of a host output.
walk_of() { awk -v n="$2" '/^control /{ if (!inwalk) { count++; inwalk = 1 } } /^form /{ if (count == n) print; inwalk = 0; next } { if (count == n && inwalk) print }' "$1"; }

make_pictures() {
    mkdir -p "$1"
    (
        cd "$1" || exit 1
        convert -size 400x300 gradient:red-blue "sunset.bmp"
        convert -size 90x60 plasma:fractal "small.bmp"
        convert -size 320x240 plasma:fractal -colors 64 "clouds.gif"
        convert -size 1200x900 plasma:fractal -quality 90 "photo.jpg"
        convert -size 200x150 gradient:green-yellow -quality 85 "Bär.jpg"
    )
}

# --- layout at 96 and 120 dpi, both languages --------------------------------
layout="$out/cases/layout"
mkdir -p "$layout"
make_pictures "$layout/pictures"
for dpi in 96 120; do
    [ "$dpi" = 120 ] && set_dpi 120
    for lang in 1 2; do
        name="layout at $dpi dpi, language $lang: every control's window as the headless form has it"
        printf 'create 100 40 400 520 13 %s "Thumbnails" 0x1000 40\nwalk\ntips\nfree\n' "$lang" >"$layout/ui.txt"
        ui_host "$layout/pictures" "$layout/ui.txt" "$layout/ui-$dpi-$lang.out"
        walk_of "$layout/ui-$dpi-$lang.out" 1 >"$layout/walk-$dpi-$lang"
        # The headless form with the real window's client area (its frame is
        # the constant 8 x 27 of a sizeable border).
        read -r cw ch <<<"$(sed -n 's/^form .* client=[0-9-]*,[0-9-]*,\([0-9-]*\),\([0-9-]*\) .*/\1 \2/p' "$layout/walk-$dpi-$lang")"
        { [ "$dpi" = 120 ] && echo "dpi 120"
          printf 'create 100 40 %s %s 13 %s "Thumbnails" "" 0x1000 40\ndump\nfree\n' "$((cw + 8))" "$((ch + 27))" "$lang"
        } >"$layout/headless.txt"
        headless_dump "$layout/pictures" "$layout/headless.txt" "$layout/dump-$dpi-$lang.json"
        if python3 "$here/compare.py" layout "$layout/walk-$dpi-$lang" "$layout/dump-$dpi-$lang.json" "${forms[@]}" \
            >"$layout/problems-$dpi-$lang"; then
            pass "$name"
        else
            fail "$name"
            sed 's/^/    /' "$layout/problems-$dpi-$lang"
        fi
    done
    expect_lines "hints at $dpi dpi: the German tool tips" "$layout/ui-$dpi-2.out" \
        "tip HotSpeedButtonOK Änderungen werden gespeichert" "tip HotSpeedButtonInfo Gültig für ... "
    if [ "$dpi" = 120 ]; then
        expect_lines "120 dpi: the box \"Big\" at creation" "$layout/ui-120-1.out" "box: Big"
        wine_run wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
        end_wine
    fi
done

# --- the window's border dragged: the controls follow as the headless layout lays them
printf 'create 100 40 400 520 13 1 "Thumbnails" 0x1000 40\nresize 560 600\nwalk\nfree\n' >"$layout/ui.txt"
printf 'create 100 40 400 520 13 1 "Thumbnails" "" 0x1000 40\nresize 560 600\ndump\nfree\n' >"$layout/headless.txt"
ui_host "$layout/pictures" "$layout/ui.txt" "$layout/ui-resized.out"
headless_dump "$layout/pictures" "$layout/headless.txt" "$layout/dump-resized.json"
walk_of "$layout/ui-resized.out" 1 >"$layout/walk-resized"
if python3 "$here/compare.py" layout "$layout/walk-resized" "$layout/dump-resized.json" "${forms[@]}" \
    >"$layout/problems-resized" && grep -q '^form rect=100,40,560,600 ' "$layout/walk-resized"; then
    pass "resized window: anchored and aligned controls as the headless layout has them"
else
    fail "resized window: anchored and aligned controls as the headless layout has them"
    sed 's/^/    /' "$layout/problems-resized"
fi

# --- frame metrics and resolutions: anchors hold in the real client area -----
# Wine takes the frame from the window metrics (negative: twips, 15 a pixel).
metrics="$out/cases/metrics"
mkdir -p "$metrics"
set_metrics() {
    wine_run wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /t REG_SZ /d "$1" /f >/dev/null 2>&1
    wine_run wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v BorderWidth /t REG_SZ /d "$2" /f >/dev/null 2>&1
    end_wine
}
printf 'create 100 40 400 520 13 1 "Thumbnails" 0x1000 40\nwalk\nresize 470 610\nwalk\nfree\n' >"$metrics/ui.txt"
frames=""
for set in "-270 -15" "-450 -60"; do
    read -r caption border <<<"$set"
    set_metrics "$caption" "$border"
    for dpi in 96 120 144; do
        set_dpi "$dpi"
        tag="caption$((-caption / 15))-border$((-border / 15))-$dpi"
        name="frame with caption $((-caption / 15)), border $((-border / 15)) at $dpi dpi: a sizing frame, anchors hold in the real client area"
        ui_host "$metrics" "$metrics/ui.txt" "$metrics/ui-$tag.out"
        problems=""
        for n in 1 2; do
            walk_of "$metrics/ui-$tag.out" "$n" >"$metrics/walk-$tag-$n"
            python3 "$here/compare.py" anchors "$metrics/walk-$tag-$n" "${forms[@]}" >>"$metrics/problems-$tag" \
                || problems=yes
        done
        style="$(sed -n 's/^form .* style=\([0-9a-f]*\) .*/\1/p' "$metrics/walk-$tag-1")"
        (( (16#${style:-0} & 16#40000) != 0 )) || { problems=yes; echo "no sizing frame: style $style" >>"$metrics/problems-$tag"; }
        frame="$(awk '/^form /{ split($2, r, /[=,]/); split($3, c, /[=,]/); print r[4] - c[4] "x" r[5] - c[5]; exit }' "$metrics/walk-$tag-1")"
        frames+="$frame "
        if [ -z "$problems" ]; then
            pass "$name (frame $frame)"
        else
            fail "$name (frame $frame)"
            sed 's/^/    /' "$metrics/problems-$tag"
        fi
    done
done
wine_run wine reg delete 'HKCU\Control Panel\Desktop\WindowMetrics' /v CaptionHeight /f >/dev/null 2>&1
wine_run wine reg delete 'HKCU\Control Panel\Desktop\WindowMetrics' /v BorderWidth /f >/dev/null 2>&1
wine_run wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
end_wine
# The metrics took effect: the two sets give different frames at each resolution.
read -r -a f <<<"$frames"
if [ "${#f[@]}" = 6 ] && [ "${f[0]}" != "${f[3]}" ] && [ "${f[1]}" != "${f[4]}" ] && [ "${f[2]}" != "${f[5]}" ]; then
    pass "frame metrics: each set of metrics gave its own frame ($frames)"
else
    fail "frame metrics: each set of metrics gave its own frame ($frames)"
fi

# --- check boxes and labels fit their text at 96, 120 and 144 dpi -------------
fit="$out/cases/fit"
mkdir -p "$fit"
fitted=(cbDoThumbs cbIncludeBMP cbConvert2JPEG Label2 Label3 Label6 Label7)
for dpi in 96 120 144; do
    set_dpi "$dpi"
    for lang in 1 2; do
        { printf 'create 100 40 400 520 13 %s "Thumbnails" 0x1000 40\npump 100\n' "$lang"
          printf 'ink %s\n' "${fitted[@]}"; echo free; } >"$fit/ui.txt"
        ui_host "$fit" "$fit/ui.txt" "$fit/ui-$dpi-$lang.out"
        # The whole text is drawn (no ellipsis, nothing cut off); a check
        # box's box lies whole in its window, clear of the text.
        problems="$(awk -v want="${#fitted[@]}" '
            /^ink / { seen++; name = $2; h = $4; e = $5; t0 = $6; t1 = $7; b0 = $8; b1 = $9; bt = $10; bb = $11; edge = $12
                      if (t0 < 0 || t1 - t0 + 1 < e - 3) print name ": text drawn " t1 - t0 + 1 " of " e " pixels wide"
                      if (b0 >= 0 && edge < b1 - b0 - 1) print name ": box cut (rows " bt "-" bb " of " h ", its top row " edge " of " b1 - b0 + 1 " pixels)"
                      if (b0 >= 0 && b0 <= t1 + 2) print name ": text reaches the box (" t1 ", box from " b0 ")" }
            END { if (seen != want) print seen + 0 " of " want " controls measured" }' "$fit/ui-$dpi-$lang.out")"
        if [ -z "$problems" ]; then
            pass "fit at $dpi dpi, language $lang: check boxes and labels show their whole text"
        else
            fail "fit at $dpi dpi, language $lang: check boxes and labels show their whole text"
            printf '%s\n' "$problems" | sed 's/^/    /'
        fi
    done
done
wine_run wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
end_wine

# --- a person at the window: input, F12, the menu, a folder, OK --------------
run="$out/cases/run"
rm -rf "$run"
mkdir -p "$run/start"
make_pictures "$run/start/pics"
cp -r "$run/start/pics" "$run/linux-pics"
cat >"$run/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
tips
hover -
pixel HotSpeedButtonUndo 5 5
hover HotSpeedButtonUndo
pixel HotSpeedButtonUndo 5 5
cursor
hover Splitter1
cursor
hover EditThumbDir
cursor
hover -
pixel HotSpeedButtonUndo 5 5
focus
type EditThumbDir Mini
type EditMaxThumbSize 120
updown UpDown1 up
updown UpDown1 up
updown UpDown1 down
click cbConvert2JPEG
click cbIncludeBMP
key EditThumbPrefix F12
rclick Label2
open DirectoryListBox1 pics
walk
click HotSpeedButtonOK
pump 300
walk
free
EOF
ui_host "$run/start" "$run/ui.txt" "$run/ui.out"
walk_of "$run/ui.out" 1 >"$run/walk-before"
walk_of "$run/ui.out" 2 >"$run/walk-after"
expect_lines "input: F12 and the menu item each broadcast 200, OK's run broadcasts 9999" "$run/ui.out" \
    "focus DriveComboBox1" "box: '' is not a valid integer value" "menu shown" "message 200 0" "message 9999 2"
# The button's field: normal, hot under the pointer, normal again.
[ "$(grep '^pixel HotSpeedButtonUndo ' "$run/ui.out" | tr '\n' '|')" = \
  "pixel HotSpeedButtonUndo 237 242 252|pixel HotSpeedButtonUndo 255 244 200|pixel HotSpeedButtonUndo 237 242 252|" ] \
    && pass "image button: the hot image while the pointer is over it" \
    || fail "image button: the hot image while the pointer is over it ($(grep '^pixel' "$run/ui.out" | tr '\n' ' '))"
[ "$(sed -n 's/^cursor //p' "$run/ui.out" | tr '\n' ' ')" = "hand sizewe other " ] \
    && pass "pointer: the hand over the image buttons, the splitter's own over the splitter" \
    || fail "pointer: the hand over the image buttons, the splitter's own over the splitter ($(sed -n 's/^cursor //p' "$run/ui.out" | tr '\n' ' '))"
expect_lines "hints: the four buttons' tool tips in English" "$run/ui.out" \
    "tip HotSpeedButtonOK Changes will be saved immediately" "tip HotSpeedButtonUndo Restore defaults" \
    "tip HotSpeedButtonInfo Valid to ..." "tip HotSpeedButtonRegistry Registry Lookup"
[ "$(grep -cxF 'message 200 0' "$run/ui.out")" = 2 ] && pass "input: 200 once for F12, once for the menu" \
    || fail "input: 200 once for F12, once for the menu ($(grep -cxF 'message 200 0' "$run/ui.out") times)"
if grep -q '^control EditMaxThumbSize Edit .* text=121$' "$run/walk-before" \
    && grep -q '^control EditThumbDir Edit .* text=Mini$' "$run/walk-before" \
    && grep -q '^control SpeedButton1 Button enabled=0 ' "$run/walk-before" \
    && grep -q '^control SpeedButton1 Button enabled=1 ' "$run/walk-after" \
    && grep -q '^control HotSpeedButtonOK Button enabled=1 ' "$run/walk-after" \
    && grep -q '^control Image1 QuarnetControl enabled=1 visible=0 ' "$run/walk-after"; then
    pass "input: typed and stepped values shown, back to idle after the run"
else
    fail "input: typed and stepped values shown, back to idle after the run"
    sed 's/^/    | /' "$run/walk-before" "$run/walk-after" | grep -E 'EditMaxThumbSize|EditThumbDir|SpeedButton1|HotSpeedButtonOK|Image1'
fi
"$linux/bin/quarnet" gallery --quiet --exact --lang en --encoding windows-1252 --thumb-dir Mini --max-size 121 --no-convert \
    "$run/linux-pics" >"$run/linux.log" 2>&1
mask='s#^<h2>\(Directory\|Verzeichnis\): .*</h2><p>#<h2>\1: FOLDER</h2><p>#;s#^\(created from\|erstellt am\): [0-9 .:]*#\1: DATE#'
lfiles="$(cd "$run/start/pics" && find . -type f | LC_ALL=C sort)"
rfiles="$(cd "$run/linux-pics" && find . -type f | LC_ALL=C sort)"
same=yes
[ "$lfiles" = "$rfiles" ] || same="files differ: $(diff <(echo "$lfiles") <(echo "$rfiles") | tr '\n' ' ')"
if [ "$same" = yes ]; then
    while IFS= read -r f; do
        if [ "$f" = ./images.htm ]; then
            cmp -s <(sed "$mask" "$run/start/pics/$f") <(sed "$mask" "$run/linux-pics/$f") || same="$f differs"
        else
            cmp -s "$run/start/pics/$f" "$run/linux-pics/$f" || same="$f differs"
        fi
    done <<<"$lfiles"
fi
if [ "$same" = yes ] && [ -f "$run/start/pics/Mini/t_photo.jpg" ]; then
    pass "input: the run on the picked folder made the Linux build's page and thumbnails"
else
    fail "input: the run on the picked folder made the Linux build's page and thumbnails ($same)"
fi

# --- a folder picked while the run goes: the run stays on its folder ----------
pick="$out/cases/pick"
rm -rf "$pick"
mkdir -p "$pick/start/other"
make_pictures "$pick/start/pics"
cp -r "$pick/start/pics" "$pick/linux-pics"
convert -size 50x50 plasma:fractal "$pick/start/other/z.bmp"
cat >"$pick/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
open DirectoryListBox1 pics
duringrun open DirectoryListBox1 other
click HotSpeedButtonOK
pump 300
free
EOF
ui_host "$pick/start" "$pick/ui.txt" "$pick/ui.out"
"$linux/bin/quarnet" gallery --quiet --exact --lang en --encoding windows-1252 "$pick/linux-pics" >"$pick/linux.log" 2>&1
picked=yes
grep -q '^during the run at .*: open DirectoryListBox1 other$' "$pick/ui.out" || picked="the folder was not picked during the run"
grep -qxF 'message 9999 2' "$pick/ui.out" || picked="the run did not end"
[ -e "$pick/start/other/Thumb" ] || [ -e "$pick/start/other/images.htm" ] && picked="the run wrote into the folder picked meanwhile"
lfiles="$(cd "$pick/start/pics" && find . -type f | LC_ALL=C sort)"
rfiles="$(cd "$pick/linux-pics" && find . -type f | LC_ALL=C sort)"
[ "$lfiles" = "$rfiles" ] || picked="files differ from the Linux build's: $(diff <(echo "$lfiles") <(echo "$rfiles") | tr '\n' ' ')"
cmp -s <(sed "$mask" "$pick/start/pics/images.htm") <(sed "$mask" "$pick/linux-pics/images.htm") \
    || picked="the page differs from the Linux build's"
if [ "$picked" = yes ]; then
    pass "a folder picked during the run: the run finishes its own folder as the Linux build does, the other stays untouched"
else
    fail "a folder picked during the run: the run finishes its own folder as the Linux build does, the other stays untouched ($picked)"
    sed 's/^/    | /' "$pick/ui.out" | grep -v '^    | control' | head -20
fi

# --- settings changed during a run: the run keeps its own, the next gets them --
settle="$out/cases/settle"
rm -rf "$settle"
make_pictures "$settle/pics"
cat >"$settle/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
duringrun click cbDoThumbs
click HotSpeedButtonOK
pump 300
free
EOF
ui_host "$settle/pics" "$settle/ui.txt" "$settle/ui.out"
thumbs="$(find "$settle/pics/Thumb" -name 't_*' 2>/dev/null | wc -l)"
rows="$(grep -ac 'src="Thumb/t_' "$settle/pics/images.htm" 2>/dev/null)"
if grep -q '^during the run at .*: click cbDoThumbs$' "$settle/ui.out" && [ "$thumbs" = 5 ] && [ "$rows" = 5 ]; then
    pass "a box unticked during the run: every picture of the run still has its thumbnail and its row ($thumbs)"
else
    fail "a box unticked during the run: every picture of the run still has its thumbnail and its row ($thumbs thumbnails, $rows rows)"
fi

# --- during a run: the window repaints and answers, only OK is disabled -------
during="$out/cases/during"
rm -rf "$during"
make_pictures "$during/pics"
cat >"$during/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
duringrun walk
click HotSpeedButtonOK
pump 300
free
EOF
ui_host "$during/pics" "$during/ui.txt" "$during/ui.out"
walk_of "$during/ui.out" 1 >"$during/walk"
disabled="$(grep '^control .* enabled=0 ' "$during/walk" | awk '{print $2}' | LC_ALL=C sort | tr '\n' ' ')"
if [ "$disabled" = "HotSpeedButtonOK SpeedButton1 " ] \
    && grep -q '^control Image1 QuarnetControl enabled=1 visible=1 ' "$during/walk" \
    && grep -q '^control Label4 Static enabled=1 visible=1 .* text=.\+$' "$during/walk" \
    && grep -q '^control Label1 Static .* text=Bär\.jpg$' "$during/walk"; then
    pass "during a run: preview, status line and name shown, only OK disabled (the open-index button as before)"
else
    fail "during a run: preview, status line and name shown, only OK disabled (disabled: $disabled)"
    grep -E 'Image1|Label4|Label1' "$during/walk" | sed 's/^/    | /'
fi

# --- keys: tab order, Escape ------------------------------------------------
keys="$out/cases/keys"
mkdir -p "$keys"
cat >"$keys/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
focus
key DriveComboBox1 TAB
focus
key FileListBox1 TAB
focus
key DirectoryListBox1 TAB
focus
key EditThumbDir TAB
focus
key EditThumbPrefix ESCAPE
walk
key EditThumbPrefix RETURN
pump 300
EOF
ui_host "$keys" "$keys/ui.txt" "$keys/ui.out"
order="$(sed -n 's/^focus //p' "$keys/ui.out" | tr '\n' ' ')"
[ "$order" = "DriveComboBox1 FileListBox1 DirectoryListBox1 EditThumbDir EditThumbPrefix " ] \
    && pass "keys: the focus starts at the first control and Tab goes in the form's order" \
    || fail "keys: the focus starts at the first control and Tab goes in the form's order ($order)"
grep -q '^form .* visible=1 ' "$keys/ui.out" && pass "keys: the window is still shown after Escape" \
    || fail "keys: the window is still shown after Escape"
grep -qxF 'message 9999 2' "$keys/ui.out" && [ -f "$keys/images.htm" ] && pass "keys: Enter in an edit presses OK" \
    || fail "keys: Enter in an edit presses OK"

# Enter in the folder list opens the highlighted folder; OK stays for Enter elsewhere.
enter="$out/cases/enter"
rm -rf "$enter"
mkdir -p "$enter/start"
make_pictures "$enter/start/pics"
cat >"$enter/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
select DirectoryListBox1 pics
key DirectoryListBox1 RETURN
pump 300
key EditThumbDir RETURN
pump 300
free
EOF
ui_host "$enter/start" "$enter/ui.txt" "$enter/ui.out"
if [ "$(grep -cxF 'message 9999 2' "$enter/ui.out")" = 1 ] && [ -f "$enter/start/pics/images.htm" ] \
    && [ ! -e "$enter/start/images.htm" ] && [ ! -e "$enter/start/Thumb" ]; then
    pass "keys: Enter in the folder list opens the highlighted folder, Enter in an edit then runs there"
else
    fail "keys: Enter in the folder list opens the highlighted folder, Enter in an edit then runs there ($(grep -c '^message 9999' "$enter/ui.out") runs; $(cd "$enter/start" && find . -name images.htm | tr '\n' ' '))"
fi

# --- names the code page cannot hold, a drive that is not ready, Windows paths --
# "Łódź" has letters Windows-1252 lacks (best fit would make it "Lódz", the
# decoy's name); "Привет" has none of them. Both are listed and opened by
# their short names.
names="$out/cases/names"
rm -rf "$names"
mkdir -p "$names/start/Łódź" "$names/start/Lódz" "$names/start/Привет"
convert -size 60x40 plasma:fractal "$names/start/Łódź/a.bmp"
convert -size 60x40 plasma:fractal "$names/start/Привет/b.bmp"
printf 'create 60 40 400 520 13 1 "Thumbnails" 0x1000 40\nitems DirectoryListBox1\nfree\n' >"$names/ui.txt"
ui_host "$names/start" "$names/ui.txt" "$names/list.out"
mapfile -t listed < <(sed -n 's/^item DirectoryListBox1 \+//p' "$names/list.out" | tail -n 3)
short=()
for entry in "${listed[@]}"; do [ "$entry" != Lódz ] && short+=("$entry"); done
if [ "${#listed[@]}" = 3 ] && [ "${#short[@]}" = 2 ] && ! printf '%s\n' "${short[@]}" | grep -q '?'; then
    { echo 'create 60 40 400 520 13 1 "Thumbnails" 0x1000 40'
      for entry in "${short[@]}"; do
          printf 'open DirectoryListBox1 %s\nclick HotSpeedButtonOK\npump 300\nopen DirectoryListBox1 start\n' "$entry"
      done
      echo free; } >"$names/ui.txt"
    ui_host "$names/start" "$names/ui.txt" "$names/ui.out"
fi
if [ -f "$names/start/Łódź/images.htm" ] && [ -f "$names/start/Привет/images.htm" ] \
    && [ -f "$names/start/Łódź/Thumb/t_a.jpg" ] && [ ! -e "$names/start/Lódz/images.htm" ] \
    && [ "$(grep -cxF 'message 9999 2' "$names/ui.out")" = 2 ]; then
    pass "names outside the code page: listed and opened by their short names (${short[*]}), never by a look-alike"
else
    fail "names outside the code page: listed and opened by their short names, never by a look-alike (listed: ${listed[*]})"
    grep -E '^(box|error|message)' "$names/ui.out" 2>/dev/null | sed 's/^/    | /'
fi

# A drive whose folder is not there (not ready): its error in the system's
# words, and the drive box back on the drive the lists show. The lists' root
# is the drive's.
mkdir -p "$names/drive-q"
ln -sfn "$names/drive-q" "$WINEPREFIX/dosdevices/q:"
end_wine
cat >"$names/ui.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
items DriveComboBox1
shoot drive-gone
key DriveComboBox1 UP
pump 300
walk
items DirectoryListBox1
free
EOF
# "shoot drive-gone" is where the drive's folder goes away.
at_shot_name=drive-gone at_shot="rmdir $(printf %q "$names/drive-q")"
ui_host "$names/start" "$names/ui.txt" "$names/drive.out"
at_shot_name=""
rm -f "$WINEPREFIX/dosdevices/q:"
box="$(sed -n 's/^box: //p' "$names/drive.out")"
if grep -qxF 'item DriveComboBox1 Q:\' "$names/drive.out" && [[ "$box" == 'Cannot open folder Q:\: '* ]] \
    && ! grep -qi 'no such file' <<<"$box" && grep -q '^control DriveComboBox1 ComboBox .* text=Z:\\$' "$names/drive.out" \
    && grep -qxF 'item DirectoryListBox1 Z:\' "$names/drive.out" \
    && grep -q '^item DirectoryListBox1 \+start$' "$names/drive.out"; then
    pass "a drive that is not ready: the system's message ($box), the drive box back on Z:\\, the lists' root Z:\\"
else
    fail "a drive that is not ready: the system's message, the drive box back on the lists' drive, the lists' root Z:\\ (box: $box)"
    grep -E '^(item|control DriveComboBox1)' "$names/drive.out" | sed 's/^/    | /'
fi

# --- bad input ----------------------------------------------------------------
bad="$out/cases/bad"
rm -rf "$bad"
mkdir -p "$bad/start"
make_pictures "$bad/start/pics"
mkdir -p "$bad/start/gone"
convert -size 40x40 plasma:fractal "$bad/start/gone/x.bmp"
long="$(printf 'd%.0s' $(seq 1 300))"
cat >"$bad/ui.txt" <<EOF
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
open DirectoryListBox1 pics
type EditMaxThumbSize 12a
type EditMaxThumbSize -5
click HotSpeedButtonOK
pump 200
type EditMaxThumbSize 300
type EditThumbDir ""
click HotSpeedButtonOK
pump 200
type EditThumbDir $long
click HotSpeedButtonOK
pump 200
walk
EOF
ui_host "$bad/start" "$bad/ui.txt" "$bad/ui.out"
expect_lines "bad input: letters refused with the conversion error, a negative size runs, an empty and a too long folder refused" \
    "$bad/ui.out" "box: '12a' is not a valid integer value" "message 9999 2" \
    "box: No thumbnail folder is set: the thumbnails would be written to the root of the file system."
walk_of "$bad/ui.out" 1 >"$bad/walk"
if [ "$(grep -c '^box: ' "$bad/ui.out")" -ge 5 ] && grep -q '^control HotSpeedButtonOK Button enabled=1 ' "$bad/walk" \
    && grep -q '^control Image1 QuarnetControl enabled=1 visible=0 ' "$bad/walk" \
    && grep -q '^control Label4 Static enabled=1 visible=0 ' "$bad/walk"; then
    pass "bad input: each error shown in a box, the window back to its idle look"
else
    fail "bad input: each error shown in a box, the window back to its idle look"
    grep -E '^box|HotSpeedButtonOK|Image1|Label4' "$bad/ui.out" | sed 's/^/    | /'
fi

# A folder removed while it is shown, a picture that cannot be decoded.
echo "not a picture" >"$bad/start/pics/broken.jpg"
cat >"$bad/ui2.txt" <<'EOF'
create 60 40 400 520 13 1 "Thumbnails" 0x1000 40
open DirectoryListBox1 gone
shoot rm-gone
click HotSpeedButtonOK
pump 200
walk
open DirectoryListBox1 start
open DirectoryListBox1 pics
click HotSpeedButtonOK
pump 200
walk
free
EOF
# "shoot rm-gone" is where the folder goes away.
at_shot_name=rm-gone at_shot="rm -rf $(printf %q "$bad/start/gone")"
ui_host "$bad/start" "$bad/ui2.txt" "$bad/ui2.out"
at_shot_name=""
boxes="$(grep -c '^box: ' "$bad/ui2.out")"
walk_of "$bad/ui2.out" 1 >"$bad/walk1"
walk_of "$bad/ui2.out" 2 >"$bad/walk2"
# The removed folder: its page cannot be made, the error is shown. The
# picture the preview cannot read: its row tells so, the run goes on.
if [ "$boxes" = 1 ] && grep -q '^box: Cannot create [^/]*\\gone\\images\.htm: ' "$bad/ui2.out" \
    && ! grep -q '^box: .*No such file or directory' "$bad/ui2.out" \
    && grep -q '^control HotSpeedButtonOK Button enabled=1 ' "$bad/walk1" \
    && grep -q '^control Image1 QuarnetControl enabled=1 visible=0 ' "$bad/walk1" \
    && grep -qxF 'message 9999 2' "$bad/ui2.out" && grep -q 'broken\.jpg' "$bad/start/pics/images.htm" \
    && grep -q '^control HotSpeedButtonOK Button enabled=1 ' "$bad/walk2" && grep -q '^free = 1$' "$bad/ui2.out"; then
    pass "bad input: a folder removed while shown and an undecodable picture: error shown, window usable, idle again"
else
    fail "bad input: a folder removed while shown and an undecodable picture: error shown, window usable, idle again ($boxes boxes)"
    grep -E '^box|^error|^message|HotSpeedButtonOK|Image1' "$bad/ui2.out" | sed 's/^/    | /'
fi

# --- screenshots ----------------------------------------------------------------
# A folder of a fixed name, so the lists show the same on every machine.
shots="/tmp/quarnet-ui-shots"
rm -rf "$shots"
mkdir -p "$shots"
make_pictures "$shots/pics"
for lang in 1 2; do
    tag=$([ "$lang" = 1 ] && echo en || echo de)
    cat >"$out/cases/shots.txt" <<EOF
create 40 30 400 520 13 $lang "Thumbnails" 0x1000 40
open DirectoryListBox1 pics
walk
shoot idle-$tag
shootrun run-$tag
click HotSpeedButtonOK
pump 200
free
create 40 30 400 520 13 $lang "Thumbnails" 0x0 40
walk
shoot locked-$tag
free
EOF
    rm -rf "$shots/pics/Thumb" "$shots/pics/images.htm" "$shots/pics/"*.jpg.tmp
    ui_host "$shots" "$out/cases/shots.txt" "$out/cases/shots-$tag.out"
    walk_of "$out/cases/shots-$tag.out" 1 >"$out/shots/idle-$tag.walk"
    walk_of "$out/cases/shots-$tag.out" 2 >"$out/shots/locked-$tag.walk"
    cp "$out/shots/idle-$tag.walk" "$out/shots/run-$tag.walk"
    grep -q "^shot during the run at " "$out/cases/shots-$tag.out" && pass "screenshot during the run ($tag)" \
        || fail "screenshot during the run ($tag)"
done
kept="$root/docs/screenshots"
if [ "${QUARNET_UI_KEEP_SHOTS:-0}" = 1 ]; then
    mkdir -p "$kept"
    for f in idle-en idle-de run-en locked-de; do cp "$out/shots/$f.png" "$kept/$f.png"; done
fi
for f in idle-en idle-de run-en locked-de; do
    name="screenshot $f like the kept one"
    if [ ! -f "$kept/$f.png" ] || [ ! -f "$out/shots/$f.ppm" ]; then
        fail "$name (missing)"
        continue
    fi
    convert "$kept/$f.png" -depth 8 "$out/shots/$f.kept.ppm"
    if python3 "$here/compare.py" shot "$out/shots/$f.ppm" "$out/shots/$f.kept.ppm" "$out/shots/$f.walk" \
        >"$out/shots/$f.problems"; then
        pass "$name"
    else
        fail "$name"
        sed 's/^/    /' "$out/shots/$f.problems"
    fi
done
# The comparison tells a missing and a misplaced control: the fresh idle
# picture with the size edit painted over, and with the check boxes moved.
client="$(sed -n 's/^form .* client=\([0-9-]*\),\([0-9-]*\),.*/\1 \2/p' "$out/shots/idle-en.walk")"
read -r cx cy <<<"$client"
read -r ex ey ew eh <<<"$(sed -n 's/^control EditMaxThumbSize .* rect=\([0-9-]*\),\([0-9-]*\),\([0-9-]*\),\([0-9-]*\) .*/\1 \2 \3 \4/p' "$out/shots/idle-en.walk")"
read -r bx by bw bh <<<"$(sed -n 's/^control cbDoThumbs .* rect=\([0-9-]*\),\([0-9-]*\),\([0-9-]*\),\([0-9-]*\) .*/\1 \2 \3 \4/p' "$out/shots/idle-en.walk")"
convert "$out/shots/idle-en.ppm" -fill white \
    -draw "rectangle $((cx + ex)),$((cy + ey)) $((cx + ex + ew - 1)),$((cy + ey + eh - 1))" -depth 8 "$out/shots/missing.ppm"
convert "$out/shots/idle-en.ppm" -write mpr:idle +delete \
    \( mpr:idle -fill white -draw "rectangle $((cx + bx)),$((cy + by)) $((cx + bx + bw - 1)),$((cy + by + bh * 3 + 3))" \) \
    \( mpr:idle -crop "${bw}x$((bh * 3 + 4))+$((cx + bx))+$((cy + by))" +repage \) \
    -geometry "+$((cx + bx))+$((cy + by + 60))" -composite -depth 8 "$out/shots/misplaced.ppm"
for doctored in missing misplaced; do
    if python3 "$here/compare.py" shot "$out/shots/$doctored.ppm" "$out/shots/idle-en.kept.ppm" "$out/shots/idle-en.walk" \
        >"$out/shots/$doctored.problems"; then
        fail "screenshot comparison fails for a $doctored control"
    else
        pass "screenshot comparison fails for a $doctored control ($(head -1 "$out/shots/$doctored.problems"))"
    fi
done

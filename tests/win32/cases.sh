# The host cases of tests/win32/run.sh (sourced by it): what the Pascal host
# sends, and every line it must then print. The frame's image buttons lie
# 45 pixels above the client area's bottom edge (32 x 32); OK and Undo 16
# and 56 pixels from its left edge, Info 92 pixels from its right edge.

host_case "commands 10 to 13 move and size the window; 0 is taken as 1 for the edges" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
rect
sendto 10 250
rect
sendto 11 0
rect
send 12 450
send 13 520
rect
sendto 10 0
rect
----
create = 0
strings kept
window yes
rect 100 120 400 500
rect 250 120 400 500
rect 250 1 400 500
received 12 450
received 13 520
rect 250 1 450 520
rect 1 1 450 520
EOF

host_case "command 200 shows the window and brings it to the front; 100 and unknown commands change nothing" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
hide
raise
visible
front
sendto 100 0
sendto 9999 0
sendto 4711 3
send 1 0
rect
visible
front
caption
sendto 200 0
visible
front
rect
----
create = 0
strings kept
window yes
visible no
front host
received 1 0
rect 100 120 400 500
visible no
front host
caption Galerie
visible yes
front module
rect 100 120 400 500
EOF

host_case "a negative parameter is refused with a box; the window does not move" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
sendto 10 -1
sendto -1 5
sendto 0xFFFFFFFF 0
rect
window
----
create = 0
strings kept
window yes
box: Range check error
box: Range check error
box: Range check error
rect 100 120 400 500
window yes
EOF

host_case "command 0 ends the window; a second reaches no module window; ModulFree then returns 1" <<'EOF'
free
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
sendto 0 0
window
send 0 0
free
free
----
free = 1
create = 0
strings kept
window yes
window no
received 0 0
free = 1
free = 1
EOF

host_case "ModulFree ends the window and returns 1, twice" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
free
window
free
----
create = 0
strings kept
window yes
free = 1
window no
free = 1
EOF

host_case "a second ModulCreate ends the first window: one window, the exports and broadcasts reach it" <<'EOF'
create 100 120 400 500 13 1 "Eins" - 0x1000 1
create 300 140 420 520 13 1 "Zwei" - 0x1000 1
caption
send 11 60
modules
free
modules
send 0 0
free
----
create = 0
strings kept
window yes
create = 0
strings kept
window yes
caption Zwei
received 11 60
module 2 rect 300 60 420 520
free = 1
received 0 0
free = 1
EOF

# A run lets messages through after every picture: the host's timer acts
# then, inside ModulSaveChanges.
during="$out/cases/during"
mkdir -p "$during"
cp "$here/../../samples/pictures/"*.gif "$here/../../samples/pictures/"*.bmp "$during/"
for action in "free:during: free = 1" "close:during: sent 0"; do
    rm -rf "$during/Thumb" "$during/images.htm"
    host_case "${action%%:*} during a run: the run finishes, then the window ends" "$during" <<EOF
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
during ${action%%:*}
save
wait 100
window
free
----
create = 0
strings kept
window yes
${action#*:}
received 9999 2
save = 1
window no
free = 1
EOF
done
rm -rf "$during/Thumb" "$during/images.htm"
host_case "ModulCreate during a run: the running window ends after its run, the new one stays" "$during" <<'EOF'
create 100 120 400 500 13 1 "Eins" - 0x1000 1
during create
save
wait 100
window
modules
free
modules
----
create = 0
strings kept
window yes
during: create = 0
received 9999 2
save = 1
window no
module 2 rect 100 120 400 500
free = 1
EOF

host_case "F12 in the module window broadcasts 200: the host gets it, the window shows itself" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
hide
visible
key F12
visible
----
create = 0
strings kept
window yes
visible no
received 200 0
visible yes
EOF

host_case "language 1 gives English texts, 2 German (the Info box)" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1400 1
click -82 -30
free
create 100 120 400 500 13 2 "Galerie" - 0x1400 1
click -82 -30
free
create 100 120 400 500 13 0 "Galerie" - 0x2000 1
click -82 -30
free
----
create = 0
strings kept
window yes
box: Valid for:\n\nWindows 2000\nWindows XP\n
free = 1
create = 0
strings kept
window yes
box: Gültig für:\n\nWindows 2000\nWindows XP\n
free = 1
create = 0
strings kept
window yes
box: Gültig für:\n\n
free = 1
EOF

host_case "caption from heap strings, literals and nil" <<'EOF'
create 100 120 400 500 13 1 "Bilder äöü &1" "Hinweis" 0x1000 1
caption
free
create 100 120 400 500 13 1 lit1 lit2 0x1000 1
caption
free
create 100 120 400 500 13 1 - - 0x1000 1
caption
free
----
create = 0
strings kept
window yes
caption Bilder äöü &1
free = 1
create = 0
strings kept
window yes
caption Thumbnails (host)
free = 1
create = 0
strings kept
window yes
caption 
free = 1
EOF

# The gate: on an unsupported version OK is locked (a click sends nothing),
# Info stays usable, ModulSaveChanges still runs the whole OK action.
set_bscontrol -
host_case "unsupported version: OK locked, Info usable, ModulSaveChanges still runs" <<'EOF'
create 100 120 400 500 9 1 "Galerie" - 0x1000 1
click 26 -30
click -82 -30
save
free
create 100 120 400 500 19 1 "Galerie" - 0x3FFFF 1
click 26 -30
free
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
click 26 -30
free
----
create = 0
strings kept
window yes
box: Valid for:\n\nWindows XP\n
received 9999 2
save = 1
free = 1
create = 0
strings kept
window yes
free = 1
create = 0
strings kept
window yes
received 9999 2
free = 1
EOF

set_bscontrol 0
host_case "BSControl 0 in the registry: an unsupported version is not locked" <<'EOF'
create 100 120 400 500 9 1 "Galerie" - 0x1000 1
click 26 -30
free
----
create = 0
strings kept
window yes
received 9999 2
free = 1
EOF
set_bscontrol 1
host_case "BSControl 1 in the registry: an unsupported version is locked" <<'EOF'
create 100 120 400 500 9 1 "Galerie" - 0x1000 1
click 26 -30
free
----
create = 0
strings kept
window yes
free = 1
EOF
set_bscontrol -

host_case "after Undo ModulNr returns 1 and 9999 carries 1, also in a later window" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
nr
save
click 66 -30
nr
save
free
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
nr
changed
free
----
create = 0
strings kept
window yes
nr = 2
received 9999 2
save = 1
nr = 1
received 9999 1
save = 1
free = 1
create = 0
strings kept
window yes
received 9999 1
save = 1
nr = 1
changed = 0
free = 1
EOF

# The screen's resolution comes from GetDeviceCaps; Wine takes it from here.
wine_run wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
host_case "a 120-dpi screen: the box \"Big\" once per window creation" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
rect
free
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
free
----
box: Big
create = 0
strings kept
window yes
rect 100 120 400 500
free = 1
box: Big
create = 0
strings kept
window yes
free = 1
EOF
wine_run wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1

# A copy of the library and the host in a folder of their own.
moved="$out/cases/moved copy/elsewhere"
mkdir -p "$moved"
cp "$bin/quarnethost.exe" "$bin/Quarnet.dll" "$moved/"
saved_bin="$bin"
bin="$moved"
host_case "a copy of the library in another folder still creates its window" "$out/cases/moved copy" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
rect
caption
free
----
create = 0
strings kept
window yes
rect 100 120 400 500
caption Galerie
free = 1
EOF
bin="$saved_bin"

# --- bad input: the folder is gone, the page cannot be written ------------
bad="$out/cases/bad"
mkdir -p "$bad/gone" "$bad/locked/images.htm"
cp "$here/../../samples/"*.gif "$bad/locked/" 2>/dev/null || convert -size 20x20 xc:red "$bad/locked/red.gif"
host_case "a folder that went away: the error is shown, the host gets control back" "$bad" <<'EOF'
cd @DIR@\gone
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
cd @DIR@
rmdir @DIR@\gone
save
nr
free
----
create = 0
strings kept
window yes
box: Cannot create @DIR@\gone\images.htm: Path not found
save = 0
nr = 2
free = 1
EOF
# The page's name is taken by a folder: Windows refuses the file with "access
# denied", where Linux says "Is a directory".
host_case "a page that cannot be written: the error is shown, the host gets control back" "$bad/locked" <<'EOF'
create 100 120 400 500 13 1 "Galerie" - 0x1000 1
save
nr
free
----
create = 0
strings kept
window yes
box: The index page "images.htm" cannot be replaced: it is a directory.
save = 0
nr = 2
free = 1
EOF

. "$here/gallery.sh"

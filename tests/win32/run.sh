#!/usr/bin/env bash
# The Wine tests of Quarnet.dll: our Pascal host and the C call checker
# drive the real library under Wine, through the five exports and the real
# "PendrelTools" message, and read back what the real windows do.
#
#   tests/win32/run.sh DLL QUARNET OUT
#     DLL      the built Quarnet.dll
#     QUARNET  the Linux build's quarnet program (the gallery comparison)
#     OUT      a folder of the build tree for the callers, the Wine prefix
#              and the test folders (made anew each run)
#
# Headless and unattended: a fresh prefix, Wine's null graphics driver, no
# standard input, no dialogs of Wine's own, every Wine call under a time
# limit (QUARNET_WINE_TIMEOUT seconds, default 120), the Wine server ended
# at the end. The Free Pascal cross compiler is built into OUT/fpc unless
# QUARNET_FPC_DIR names where scripts/win32/build-fpc.sh put it. Prints "ok"/"not ok" per case and "N passed, N failed".
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
if [ $# -ne 3 ]; then
    echo "usage: tests/win32/run.sh DLL QUARNET OUT" >&2
    exit 2
fi
dll="$(realpath "$1")"
quarnet="$(realpath "$2")"
out="$(realpath -m "$3")"
limit="${QUARNET_WINE_TIMEOUT:-120}"
for f in "$dll" "$quarnet"; do
    [ -f "$f" ] || { echo "win32 tests: $f missing" >&2; exit 1; }
done
for tool in wine wineserver wineboot i686-w64-mingw32-gcc convert iconv; do
    command -v "$tool" >/dev/null || { echo "win32 tests: $tool missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

# --- the callers -----------------------------------------------------------
bin="$out/bin"
mkdir -p "$bin/units"
ppc="$("$root/scripts/win32/build-fpc.sh" "${QUARNET_FPC_DIR:-$out/fpc}" | tail -1)" || exit 1
$ppc -O1 -FE"$bin" -FU"$bin/units" "$root/hosts/pascal/quarnethost.pas" >"$out/host-build.log" 2>&1 \
    || { cat "$out/host-build.log" >&2; exit 1; }
i686-w64-mingw32-gcc -O1 -Wall -Wextra -Werror -static -o "$bin/callcheck.exe" "$here/callcheck.c" || exit 1
cp "$dll" "$bin/Quarnet.dll"

# --- Wine, headless: the null graphics driver -------------------------------
unset DISPLAY WAYLAND_DISPLAY
. "$here/wine-prefix.sh"
new_prefix "win32 tests" null || exit 1

# set_bscontrol VALUE|-: the value under the collection's key, or none.
set_bscontrol() {
    local key='HKCU\SOFTWARE\PendrelTools\Malvoro 2000'
    if [ "$1" = - ]; then
        wine_run wine reg delete "$key" /v BSControl /f >/dev/null 2>&1
    else
        wine_run wine reg add "$key" /v BSControl /t REG_DWORD /d "$1" /f >/dev/null 2>&1
    fi
}

# host_case NAME [DIR]: stdin holds the host script, a line "----", then the
# expected output (UTF-8; the host's ANSI text is converted before the
# comparison). The host runs in DIR (default: a folder of the case's own);
# @DIR@ stands for DIR as Wine sees it.
host_case() {
    local name="$1" slug dir files
    slug="$(echo "$name" | tr -c 'A-Za-z0-9' '_' | cut -c1-60)"
    files="$out/cases/$slug.case"
    dir="${2:-$out/cases/$slug}"
    mkdir -p "$dir" "$files"
    local input script="$files/script" expected="$files/expected" actual="$files/actual"
    input="$(cat)"
    local z
    z="$(zpath "$dir")"
    z="${z//\\/\\\\}"
    # the host reads its script in the ANSI code page, as the module does
    printf '%s\n' "$input" | sed '/^----$/,$d' | sed "s|@DIR@|$z|g" | iconv -f UTF-8 -t WINDOWS-1252 >"$script"
    printf '%s\n' "$input" | sed '1,/^----$/d' | sed "s|@DIR@|$z|g" >"$expected"
    (cd "$dir" && wine_run wine "$bin/quarnethost.exe" "$(zpath "$script")") >"$actual.raw" 2>"$files/stderr"
    local rc=$?
    iconv -f WINDOWS-1252 -t UTF-8 "$actual.raw" | tr -d '\r' >"$actual"
    if [ $rc -eq 0 ] && diff -u "$expected" "$actual" >"$files/diff"; then
        pass "$name"
    else
        fail "$name (exit $rc)"
        sed 's/^/    /' "$files/diff" "$files/stderr"
        [ $rc -ge 124 ] && end_wine
    fi
}

# saved_case NAME [DIR] [LANGUAGE]: the window's save (language 1 by
# default) goes through: the page made, the host told.
saved_case() {
    host_case "$1" "${2:-}" <<EOF
create 100 120 400 500 13 ${3:-1} "Galerie" - 0x1000 1
save
free
----
create = 0
strings kept
window yes
received 9999 2
save = 1
free = 1
EOF
}

# checked NAME LOG RC: the verdict of a check program, whose lines end in
# "N passed, N failed": its "not ok" lines shown; NAME passes when it
# exited 0 with none failed, else fails with the log's last lines.
checked() {
    local name="$1" log="$2" rc="$3"
    tr -d '\r' <"$log" | grep '^not ok' | sed 's/^/    /'
    if [ "$rc" -eq 0 ] && tr -d '\r' <"$log" | grep -qx '[0-9]* passed, 0 failed'; then
        pass "$name ($(tr -d '\r' <"$log" | tail -1))"
    else
        fail "$name (exit $rc)"
        tail -3 "$log" | sed 's/^/    /'
    fi
}

# --- the call interface ----------------------------------------------------
(cd "$bin" && wine_run wine callcheck.exe Quarnet.dll) >"$out/callcheck.log" 2>&1
checked "export table and the calling conventions" "$out/callcheck.log" $?

# --- the file layer's Windows body -----------------------------------------
i686-w64-mingw32-g++ -std=c++20 -O1 -Wall -Wextra -Werror -static -I"$root/src" -o "$bin/filescheck.exe" \
    "$here/files/filescheck.cpp" "$root/src/platform/files/win32/Files.cpp" \
    "$root/src/platform/files/win32/FileIO.cpp" "$root/src/platform/files/ReadRest.cpp" >"$out/filescheck-build.log" 2>&1 \
    || { cat "$out/filescheck-build.log" >&2; exit 1; }
files_dir="$out/cases/files"
rm -rf "$files_dir"
mkdir -p "$files_dir/in/folder.jpg" "$files_dir/out"
printf 'private notes' >"$files_dir/out/notes.txt"
printf 'picture' >"$files_dir/in/a.jpg"
ln -s ../out/notes.txt "$files_dir/in/out-link.jpg"
ln -s a.jpg "$files_dir/in/in-link.jpg"
mkfifo "$files_dir/in/pipe.jpg"
ln -s ../out/made.jpg "$files_dir/in/dangling-out.jpg"
ln -s ../out "$files_dir/in/folder-out"
printf 'hard notes' >"$files_dir/out/hard.txt"
ln "$files_dir/out/hard.txt" "$files_dir/in/hard.jpg"
ln "$files_dir/in/a.jpg" "$files_dir/in/same.jpg"
printf 'other' >"$files_dir/in/b.jpg"
# in/flipped: flipped from the Unix side between a folder inside and one
# outside while the check makes files in it
cc -O2 -Wall -Wextra -Werror -o "$bin/flip" "$here/flip.c" || exit 1
mkdir -p "$files_dir/in/flip-real" "$files_dir/flip-out"
"$bin/flip" "$files_dir/in" flipped flip-real ../flip-out &
flipper=$!
wine_run wine "$bin/filescheck.exe" "$(zpath "$files_dir")" >"$out/filescheck.log" 2>&1
files_rc=$?
kill "$flipper"
wait "$flipper" 2>/dev/null
checked "file layer: read only regular files, never write through, leftovers cleared" "$out/filescheck.log" $files_rc

. "$here/cases.sh"
. "$here/filerules.sh"
. "$here/lifetime.sh"
. "$here/kit.sh"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

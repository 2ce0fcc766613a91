#!/usr/bin/env bash
# The real window of Quarnet.dll under Wine on a virtual screen: its child
# windows against the form descriptions and the headless backend, real input
# to the controls, a gallery run against the Linux build, screenshots.
#
#   tests/win32/ui/run.sh DLL LINUX_BUILD OUT
#     DLL          the built Quarnet.dll
#     LINUX_BUILD  a Linux build folder (bin/quarnet, bin/quarnet-host, lib/Quarnet.so)
#     OUT          a folder for the host, the Wine prefix and the cases
#
# Runs itself under xvfb-run (1024x768x24) with Wine's X11 driver. Prints
# "ok"/"not ok" per case and "N passed, N failed". Screenshots land in
# OUT/shots; QUARNET_UI_KEEP_SHOTS=1 copies them to docs/screenshots (the
# kept ones that the comparison case checks fresh shots against).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
if [ $# -ne 3 ]; then
    echo "usage: tests/win32/ui/run.sh DLL LINUX_BUILD OUT" >&2
    exit 2
fi
if [ -z "${QUARNET_UI_SCREEN:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "ui tests: xvfb-run missing (scripts/setup.sh installs it)" >&2; exit 1; }
    QUARNET_UI_SCREEN=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
dll="$(realpath "$1")"
linux="$(realpath "$2")"
out="$(realpath -m "$3")"
limit="${QUARNET_WINE_TIMEOUT:-120}"
for tool in wine wineserver wineboot i686-w64-mingw32-gcc convert import stream iconv python3; do
    command -v "$tool" >/dev/null || { echo "ui tests: $tool missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

bin="$out/bin"
mkdir -p "$bin" "$out/shots"
i686-w64-mingw32-gcc -O1 -Wall -Wextra -Werror -static -o "$bin/uihost.exe" "$here/uihost.c" -lgdi32 || exit 1
cp "$dll" "$bin/Quarnet.dll"

# Wine's X11 driver, on the virtual screen.
. "$here/../wine-prefix.sh"
new_prefix "ui tests" || exit 1
set_dpi() { wine_run wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; end_wine; }

# ui_host DIR SCRIPT OUTPUT: uihost.exe in DIR; lines "shoot NAME" in the
# script become a screenshot OUT/shots/NAME.png (and .ppm) taken while the
# host waits; "shootrun NAME" one during the next run. When at_shot_name is
# NAME, the command in at_shot runs after that screenshot, while the host
# still waits (a change made behind the window's back at a known point).
at_shot_name="" at_shot=""
ui_host() {
    local dir="$1" script="$2" output="$3" converted="$out/cases/script.$$"
    local signal="$out/cases/signal"
    rm -f "$signal"
    sed -e "s|^shoot \(.*\)$|signal $(zpath "$signal" | sed 's/\\/\\\\/g')|" \
        -e "s|^shootrun \(.*\)$|shotrun $(zpath "$signal" | sed 's/\\/\\\\/g')|" "$script" \
        | iconv -f UTF-8 -t WINDOWS-1252 >"$converted"
    local names
    names="$(sed -n 's/^shoot\(run\)\? \(.*\)$/\2/p' "$script")"
    (cd "$dir" && wine_run wine "$bin/uihost.exe" "$(zpath "$converted")") >"$output.raw" 2>"$output.err" &
    local host=$! name
    for name in $names; do
        for _ in $(seq 1 600); do
            [ -e "$signal" ] && break
            kill -0 $host 2>/dev/null || break
            sleep 0.1
        done
        if [ -e "$signal" ]; then
            import -window root "$out/shots/$name.png"
            import -window root -depth 8 "$out/shots/$name.ppm"
            if [ "$name" = "$at_shot_name" ]; then eval "$at_shot"; fi
            rm -f "$signal"
        fi
    done
    wait $host
    local rc=$?
    iconv -f WINDOWS-1252 -t UTF-8 "$output.raw" | tr -d '\r' >"$output"
    return $rc
}

# headless_dump DIR SCRIPT OUTPUT: quarnet-host with the Linux module.
headless_dump() {
    (cd "$1" && QUARNET_REGISTRY="$out/cases/registry.json" timeout 60 "$linux/bin/quarnet-host" \
        "$linux/lib/Quarnet.so" "$2") >"$3" 2>/dev/null
}

forms=("$root/resources/forms/frmVexelTemplate.json" "$root/resources/forms/FormQuarnet.json")

. "$here/cases.sh"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

# The Wine set-up of the Wine test scripts (tests/win32/run.sh,
# tests/win32/ui/run.sh): sourced, not run. Expects $out, the run's folder,
# and $limit, the seconds one Wine call may take.

export WINEPREFIX="$out/prefix" WINEARCH=win32 WINEDEBUG=-all
# no Mono or Gecko installer dialogs, no menu entries
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8

wine_run() { timeout -k 5 "$limit" "$@" </dev/null; }
end_wine() { timeout 20 wineserver -k >/dev/null 2>&1; timeout 20 wineserver -w >/dev/null 2>&1; }

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "not ok - $1"; }

zpath() { local p="${1//\//\\}"; echo "Z:$p"; }

# new_prefix WHO [null]: a fresh prefix and an empty $out/cases; a crash
# ends the process instead of asking; with "null", Wine's null graphics
# driver, checked. The Wine server is ended when the script ends. WHO
# starts the error lines; fails when the prefix cannot be made so.
new_prefix() {
    local who="$1" driver="${2:-}"
    trap end_wine EXIT
    rm -rf "$WINEPREFIX" "$out/cases"
    mkdir -p "$out/cases"
    wine_run wineboot -i >"$out/wineboot.log" 2>&1 \
        || { echo "$who: wineboot failed" >&2; cat "$out/wineboot.log" >&2; return 1; }
    {
        echo REGEDIT4
        if [ "$driver" = null ]; then
            printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Graphics"="null"\n'
        fi
        cat <<'EOF'

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Auto"="0"
"Debugger"=""
EOF
    } >"$out/prefix.reg"
    wine_run wine regedit /S "$(zpath "$out/prefix.reg")" >/dev/null 2>&1 \
        || { echo "$who: cannot set up the prefix" >&2; return 1; }
    if [ "$driver" = null ]; then
        wine_run wine reg query 'HKCU\Software\Wine\Drivers' /v Graphics 2>/dev/null | grep -q null \
            || { echo "$who: the null graphics driver is not selected" >&2; return 1; }
    fi
    end_wine
}

# The DLL's lifetimes (sourced by tests/win32/run.sh): many windows in one
# load and many loads in one process leave nothing behind (lifetime.c says
# what is counted, and what Wine does not count), and a program that does
# not pump its messages cannot hold the OK step's broadcast.

i686-w64-mingw32-gcc -std=c99 -O1 -Wall -Wextra -Werror -static -I"$root/src/module" -I"$root/src/module/win32" -o "$bin/lifetime.exe" \
    "$here/lifetime.c" -lpsapi || exit 1
i686-w64-mingw32-gcc -std=c99 -O1 -Wall -Wextra -Werror -static -o "$bin/hung.exe" "$here/hung.c" || exit 1

lifetime_case() {
    local mode="$1" name="$2" rc
    (cd "$bin" && wine_run wine lifetime.exe Quarnet.dll 200 "$mode") >"$out/lifetime-$mode.log" 2>&1
    rc=$?
    tr -d '\r' <"$out/lifetime-$mode.log" | grep '^#' | sed 's/^/    /'
    checked "$name" "$out/lifetime-$mode.log" $rc
}
lifetime_case windows "200 windows in one load leave GDI and USER objects, handles and the heap flat"
lifetime_case loads "200 loads in one process leave GDI and USER objects, handles and the heap flat"

# Wine takes a window for hung once its program has not read its queue for
# five seconds.
hung_log="$out/cases/hung.log"
timeout -k 5 90 wine "$bin/hung.exe" 80 </dev/null >"$hung_log" 2>&1 &
hung_pid=$!
for _ in $(seq 1 100); do
    grep -q ready "$hung_log" 2>/dev/null && break
    sleep 0.2
done
sleep 6
saved_case "a program that does not pump its messages: the OK step's broadcast skips it"
kill "$hung_pid" 2>/dev/null
wait "$hung_pid" 2>/dev/null

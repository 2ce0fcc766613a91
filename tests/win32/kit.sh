# The integrator's zip (sourced by tests/win32/run.sh): CPack makes it from
# the DLL's build tree into OUT/kit; it must hold exactly the kit's files and
# a stripped DLL that keeps its version resource; unpacked into a folder of
# its own, its header compiles as C89, C99 and C++, its example host builds
# with nothing else and makes a gallery under Wine, and its Pascal unit
# drives the DLL.

kit="$out/kit"
rm -rf "$kit"
mkdir -p "$kit"
build_dir="$(dirname "$(dirname "$dll")")"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")"
name="Quarnet-$version-win32"
if cpack --config "$build_dir/CPackConfig.cmake" -G ZIP -B "$kit/package" >"$kit/cpack.log" 2>&1 &&
    [ -f "$kit/package/$name.zip" ]; then
    pass "kit: cpack makes $name.zip"
else
    fail "kit: cpack makes $name.zip"
    sed 's/^/    /' "$kit/cpack.log"
fi

listing="$(cd "$kit" && unzip -Z1 "package/$name.zip" 2>/dev/null | grep -v '/$' | LC_ALL=C sort)"
expected_listing="$(printf '%s\n' LICENSE.txt QuarnetModule.pas Quarnet.dll HOST-INTERFACE.md example_host.c \
    libjpeg-turbo/LICENSE.md libjpeg-turbo/README.ijg quarnet_module.h quarnet_module_system.h | sed "s|^|$name/|" | LC_ALL=C sort)"
if [ "$listing" = "$expected_listing" ]; then
    pass "kit: the zip holds the DLL, header, unit, document, example and licences, nothing else"
else
    fail "kit: the zip's files"
    diff <(echo "$expected_listing") <(echo "$listing") | sed 's/^/    /'
fi

unpacked="$kit/unpacked here"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$kit/package/$name.zip")
k="$unpacked/$name"
sections="$(i686-w64-mingw32-objdump -h "$k/Quarnet.dll" 2>/dev/null)"
if [ -n "$sections" ] && ! grep -q '\.debug_' <<<"$sections" && ! grep -q '\.debug_' <(i686-w64-mingw32-objdump -h "$dll") &&
    strings -el "$k/Quarnet.dll" | grep -qx 'Copyright 2026 the Quarnet developers' &&
    strings -el "$k/Quarnet.dll" | grep -qx "$version"; then
    pass "kit: the DLL is stripped and carries its version and copyright"
else
    fail "kit: the DLL is stripped and carries its version and copyright"
fi
if [ -f "$dll.debug" ] && grep -q '\.debug_info' <(i686-w64-mingw32-objdump -h "$dll.debug"); then
    pass "kit: the debug information lies beside the built DLL"
else
    fail "kit: the debug information lies beside the built DLL ($dll.debug)"
fi
if grep -q 'Independent JPEG Group' "$k/libjpeg-turbo/README.ijg" && grep -q 'libjpeg-turbo' "$k/libjpeg-turbo/LICENSE.md" &&
    grep -q 'Niels Lohmann' "$k/LICENSE.txt" && ! grep -q CLI11 "$k/LICENSE.txt"; then
    pass "kit: the licences of the libraries inside the DLL"
else
    fail "kit: the licences of the libraries inside the DLL"
fi

# The header alone, in every language mode a host may use.
printf '#include "quarnet_module.h"\nint main(void) { return QUARNET_CMD_APPLIED == 9999 ? 0 : 1; }\n' >"$kit/header.c"
header_ok=1
for mode in "-std=c89 -pedantic" "-std=c99 -pedantic" "-x c++ -std=c++11 -pedantic"; do
    # shellcheck disable=SC2086
    i686-w64-mingw32-gcc $mode -Wall -Wextra -Werror -I"$k" -c "$kit/header.c" -o "$kit/header.o" 2>"$kit/header.log" ||
        { header_ok=0; echo "    $mode:"; sed 's/^/    /' "$kit/header.log"; }
done
if command -v clang >/dev/null; then
    clang --target=i686-w64-mingw32 -std=c89 -pedantic -Wall -Wextra -Werror -I"$k" -c "$kit/header.c" -o "$kit/header.o" \
        2>"$kit/header.log" || { header_ok=0; echo "    clang:"; sed 's/^/    /' "$kit/header.log"; }
    # MSVC's own syntax (__declspec(naked), __asm blocks), as clang reads it
    clang --target=i686-pc-windows-msvc -fms-extensions -std=c89 -Wall -Werror -I"$k" -c "$kit/header.c" -o "$kit/header.obj" \
        2>"$kit/header.log" || { header_ok=0; echo "    clang, MSVC mode:"; sed 's/^/    /' "$kit/header.log"; }
fi
if [ $header_ok = 1 ]; then pass "kit: quarnet_module.h compiles as C89, C99 and C++"; else fail "kit: quarnet_module.h compiles as C89, C99 and C++"; fi

# The example, built as the document says, from the kit alone.
if (cd "$k" && i686-w64-mingw32-gcc -std=c99 -Wall -Werror -o example_host.exe example_host.c) 2>"$kit/example-build.log"; then
    pass "kit: example_host.c builds with -std=c99 -Wall -Werror"
else
    fail "kit: example_host.c builds with -std=c99 -Wall -Werror"
    sed 's/^/    /' "$kit/example-build.log"
fi
pictures="$kit/pictures"
mkdir -p "$pictures"
convert -size 640x400 gradient:navy-gold "$pictures/wide.bmp"
convert -size 400x600 plasma:fractal -quality 90 "$pictures/tall photo.jpg"
convert -size 120x80 plasma:fractal -colors 32 "$pictures/small.gif"
if [ -f "$k/example_host.exe" ]; then
    (cd "$k" && QUARNET_BOXES=console wine_run wine example_host.exe "$(zpath "$pictures")") >"$kit/example.raw" 2>"$kit/example.stderr"
    rc=$?
    tr -d '\r' <"$kit/example.raw" >"$kit/example.out"
    cat >"$kit/example.expected" <<'OUT'
loaded Quarnet.dll
ModulCreate = 0
module window at 420,40, 360 x 540
ModulNr = 2, ModulChanged = 0
received command 9999, parameter 2
ModulSaveChanges = 1, 9999 received
ModulFree = 1
unloaded
OUT
    if [ $rc -eq 0 ] && diff -u "$kit/example.expected" "$kit/example.out" >"$kit/example.diff" &&
        [ -s "$pictures/images.htm" ] && [ -f "$pictures/Thumb/t_wide.jpg" ] && [ -f "$pictures/Thumb/t_tall photo.jpg" ] &&
        [ -f "$pictures/Thumb/t_small.gif" ] && grep -q 'tall photo.jpg' "$pictures/images.htm"; then
        pass "kit: the example host makes a folder's gallery through the DLL"
    else
        fail "kit: the example host makes a folder's gallery through the DLL (exit $rc)"
        sed 's/^/    /' "$kit/example.diff" "$kit/example.stderr"
        ls -R "$pictures" | sed 's/^/    /'
    fi
else
    fail "kit: the example host makes a folder's gallery through the DLL (not built)"
fi

# The Pascal unit, compiled from the kit.
mkdir -p "$kit/pascal/units"
if $ppc -O1 -Fu"$k" -FE"$kit/pascal" -FU"$kit/pascal/units" "$here/kit/kithost.pas" >"$kit/pascal/build.log" 2>&1; then
    cp "$k/Quarnet.dll" "$kit/pascal/"
    (cd "$kit/pascal" && QUARNET_BOXES=console wine_run wine kithost.exe) 2>"$kit/pascal/stderr" | tr -d '\r' >"$kit/pascal/out"
    printf '%s\n' "create = 0" "caption Pascal Galerie" "rect 100 60 380 500" "nr = 2, changed = 0" "free = 1" "window FALSE" \
        >"$kit/pascal/expected"
    if diff -u "$kit/pascal/expected" "$kit/pascal/out" >"$kit/pascal/diff"; then
        pass "kit: QuarnetModule.pas imports the five exports (ModulCreate register)"
    else
        fail "kit: QuarnetModule.pas imports the five exports (ModulCreate register)"
        sed 's/^/    /' "$kit/pascal/diff" "$kit/pascal/stderr"
    fi
else
    fail "kit: QuarnetModule.pas compiles"
    tail -5 "$kit/pascal/build.log" | sed 's/^/    /'
fi

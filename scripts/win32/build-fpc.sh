#!/usr/bin/env bash
# Builds a Free Pascal cross compiler for i386-win32 and the few RTL units the
# Pascal host needs, from Debian's fpc-source, into OUT (default
# build-win32/fpc). Prints the command line to use on its last line.
# Debian's fpc-source ships no generated message tables, so msg2inc comes first.
set -euo pipefail
cd "$(dirname "$0")/../.."
OUT=$(realpath -m "${1:-build-win32/fpc}")
VER=3.2.2
SRC=/usr/share/fpcsrc/$VER
MSG=/usr/lib/x86_64-linux-gnu/fpc/$VER/msg/errore.msg
HOSTFPC=${HOSTFPC:-ppcx64}
for f in "$SRC/compiler/pp.pas" "$MSG"; do
    [ -e "$f" ] || { echo "build-fpc: $f missing (fp-compiler-$VER, fpc-source-$VER)" >&2; exit 1; }
done

PPC="$OUT/ppcross386"
UNITS="$OUT/units/i386-win32"
if [ -x "$PPC" ] && [ -f "$UNITS/windows.ppu" ] && [ "$PPC" -nt "$0" ]; then
    echo "$PPC -Twin32 -Pi386 -n -Fu$UNITS"
    exit 0
fi
start=$(date +%s)
rm -rf "$OUT"
mkdir -p "$OUT/msg" "$OUT/cunits" "$UNITS"

# 1. message tables
"$HOSTFPC" -O1 -FE"$OUT/msg" -FU"$OUT/msg" "$SRC/compiler/utils/msg2inc.pp" >"$OUT/msg2inc.log" 2>&1 \
    || { cat "$OUT/msg2inc.log" >&2; exit 1; }
(cd "$OUT/msg" && ./msg2inc "$MSG" msg msg) >>"$OUT/msg2inc.log" 2>&1 \
    || { cat "$OUT/msg2inc.log" >&2; exit 1; }

# 2. the cross compiler (x86_64-linux program emitting i386 code)
C="$SRC/compiler"
"$HOSTFPC" -O1 -di386 -dGDB -dBROWSERLOG -Sg -Fi"$OUT/msg" -Fu"$C" -Fu"$C/i386" -Fu"$C/x86" -Fu"$C/systems" \
    -Fi"$C" -Fi"$C/i386" -Fi"$C/x86" -FU"$OUT/cunits" -o"$PPC" "$C/pp.pas" >"$OUT/compiler.log" 2>&1 \
    || { tail -30 "$OUT/compiler.log" >&2; exit 1; }

# 3. the RTL units: system first, then the rest against it
R="$SRC/rtl"
RTLINC=(-Fi"$R/win32" -Fi"$R/win" -Fi"$R/i386" -Fi"$R/x86" -Fi"$R/inc" -Fi"$R/objpas" -Fi"$R/win/wininc"
        -Fu"$R/win32" -Fu"$R/win" -Fu"$R/inc" -Fu"$R/objpas" -Fu"$R/i386" -Fu"$R/x86")
rtl() {
    "$PPC" -n -Twin32 -Pi386 -O2 -Ur -Xs -Sg -Cg- "${RTLINC[@]}" -Fu"$UNITS" -FU"$UNITS" -FE"$UNITS" \
        -XPi686-w64-mingw32- "$@" >>"$OUT/rtl.log" 2>&1 || { tail -30 "$OUT/rtl.log" >&2; exit 1; }
}
rtl -Us -Sg "$R/win32/system.pp"
rtl "$R/win32/sysinitpas.pp"
rtl "$R/inc/fpintres.pp"
rtl "$R/objpas/objpas.pp"
rtl "$R/win32/windows.pp"
echo "build-fpc: cross compiler and RTL in $(( $(date +%s) - start )) s" >&2
echo "$PPC -Twin32 -Pi386 -n -Fu$UNITS"

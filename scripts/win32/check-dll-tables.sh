#!/usr/bin/env bash
# Checks the tables of Quarnet.dll as a host's loader sees them:
#   - a 32-bit Windows DLL whose export table names the library Quarnet.dll,
#   - exactly five exports, by name, at these ordinals: ModulNr 1,
#     ModulSaveChanges 2, ModulChanged 3, ModulFree 4, ModulCreate 5,
#   - imports from system DLLs only (KERNEL32, USER32, GDI32, ADVAPI32,
#     SHELL32, COMCTL32, msvcrt): the runtimes are linked in.
#
#   scripts/win32/check-dll-tables.sh [DLL]    (default build-win32/bin/Quarnet.dll)
# Prints one line per fault and exits 1, or prints the tables and exits 0.
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
dll=${1:-$here/build-win32/bin/Quarnet.dll}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
[[ -f $dll ]] || { echo "no such file: $dll" >&2; exit 1; }

dump=$("$objdump" -p "$dll")
faults=()

grep -q 'file format pei-i386' <<<"$dump" || faults+=("not a 32-bit Windows image")
sed -n '/^Characteristics/,/^$/p' <<<"$dump" | grep -qx $'\tDLL' || faults+=("the image is not marked as a DLL")

name=$(awk '/^Name[ \t]/ {print $NF; exit}' <<<"$dump")
[[ $name == Quarnet.dll ]] || faults+=("export table names the library '$name', not Quarnet.dll")

base=$(awk '/^Ordinal Base/ {print $NF; exit}' <<<"$dump")
addresses=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$dump" | grep -c 'Export RVA' || true)
[[ $addresses == 5 ]] || faults+=("$addresses entries in the export address table, not 5")

# "[   2] ModulChanged": the index into the address table, ordinal = index + base.
declare -A found=()
while read -r index export; do
    found[$export]=$((index + base))
done < <(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[\s*\([0-9]*\)\]\s*\(\S*\)$/\1 \2/p')
declare -A wanted=([ModulNr]=1 [ModulSaveChanges]=2 [ModulChanged]=3 [ModulFree]=4 [ModulCreate]=5)
for export in "${!wanted[@]}"; do
    [[ ${found[$export]:-} == "${wanted[$export]}" ]] ||
        faults+=("export $export at ordinal ${found[$export]:-(missing)}, not ${wanted[$export]}")
done
for export in "${!found[@]}"; do
    [[ -n ${wanted[$export]:-} ]] || faults+=("unexpected export $export (ordinal ${found[$export]})")
done

mapfile -t imports < <(awk '/DLL Name:/ {print $NF}' <<<"$dump")
((${#imports[@]} > 0)) || faults+=("no import table")
for import in "${imports[@]}"; do
    case ${import,,} in
        kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | comctl32.dll | msvcrt.dll) ;;
        *) faults+=("imports $import, which is not a system DLL") ;;
    esac
done

if ((${#faults[@]})); then
    for fault in "${faults[@]}"; do echo "$dll: $fault" >&2; done
    exit 1
fi
echo "exports of ${name}:"
for export in ModulNr ModulSaveChanges ModulChanged ModulFree ModulCreate; do echo "  ${found[$export]} $export"; done
echo "imports: ${imports[*]}"

#!/usr/bin/env bash
# The bash completion that the build wrote, run in bash as the shell runs it:
# for every command it offers exactly the options and sub-commands that
# --help prints, the values of every option with a fixed set, files for
# file arguments and nothing for numbers; a few cases are spelled out.
#
#   completion.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=help-options.sh
. "$here/help-options.sh"
quarnet=$build/bin/quarnet
script=$build/share/bash-completion/completions/quarnet
[ -f "$script" ] || { echo "FAIL: no completion script $script" >&2; exit 1; }
# shellcheck source=/dev/null
. "$script"
complete -p quarnet >/dev/null || { echo "FAIL: the script registers no completion for quarnet" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quarnet-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# What bash offers for the command line WORD... (the last word is the one
# being completed, "" for a new word), sorted, on one line.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quarnet quarnet "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}
sorted() { sort | tr '\n' ' ' | sed 's/ $//'; }

expect() {  # expected, words...
    local expected=$1 got
    shift
    got=$(offers "$@")
    [ "$got" = "$expected" ] || fail "'$*': offered '$got', wanted '$expected'"
}

# --- Against --help, for every command.
commands=0
while read -r path; do
    read -ra words <<<"$path"
    help=$("$quarnet" "${words[@]:1}" --help)
    expect "$(help_options <<<"$help" | sorted)" "${words[@]}" -
    subcommands=$(help_subcommands <<<"$help" | sorted)
    [ -n "$subcommands" ] && expect "$subcommands" "${words[@]}" ""
    while read -r option; do
        values=$(help_option_values "$option" <<<"$help" | sorted)
        [ -n "$values" ] || continue
        expect "$values" "${words[@]}" "$option" ""
        # --option=value: bash splits the word at "=".
        expect "$values" "${words[@]}" "$option" "="
    done < <(help_options <<<"$help")
    commands=$((commands + 1))
done < <(help_command_paths "$quarnet")
[ "$commands" -ge 7 ] || fail "only $commands commands found in quarnet --help"

# --- Spelled out: what a user types.
cd "$work" || exit 1
mkdir holiday holidays
touch holiday.txt
expect "gallery gif" quarnet ""
expect "gallery" quarnet ga
expect "--help --version" quarnet --
expect "--lang" quarnet gallery --la
expect "de en" quarnet gallery --lang ""
expect "de" quarnet gallery --lang d
expect "de" quarnet gallery --lang = d
expect "de en" quarnet gallery -q --lang ""
expect "utf-8 windows-1252" quarnet gallery --encoding ""
expect "--no-color --no-convert --no-orient --no-thumbs" quarnet gallery --lang en --no
expect "holiday holiday.txt holidays" quarnet gallery --lang en hol
expect "" quarnet gallery --max-size ""
expect "decode encode info render" quarnet gif ""
expect "--help --json" quarnet gif info --
expect "quantize quantize-system" quarnet gif encode --reduction qu
expect "gray4 grayramp256 halftone256 monochrome netscape none quantize quantize-system system20" \
    quarnet gif encode -o out.gif --reduction ""
expect "--dither=floyd-steinberg" quarnet gif encode --dither=fl
expect "floyd-steinberg" quarnet gif encode --dither = fl
expect "holiday.txt" quarnet gif encode -o holiday.t
expect "" quarnet gif encode --quantize-bits ""
expect "" quarnet gif decode --frame ""

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "completion matches --help for $commands commands"

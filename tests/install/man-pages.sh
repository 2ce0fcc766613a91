#!/usr/bin/env bash
# Every option, sub-command and positional that a command's --help prints
# appears in that command's man page (quarnet gallery in quarnet-gallery(1),
# every quarnet gif command in quarnet-gif(1), quarnet-host in
# quarnet-host(1)); each page carries the project's version and formats
# without a warning.
#
#   man-pages.sh BUILD_DIR SOURCE_DIR VERSION
set -uo pipefail
build=$1 version=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=help-options.sh
. "$here/help-options.sh"
quarnet=$build/bin/quarnet
mandir=$build/share/man/man1
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The words of a page as a reader sees them: roff escapes and fonts gone.
page_text() {
    sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' -e "s/\\\\(aq/'/g" "$1"
}

# Does page $1 hold the word $2 (an option is not a piece of a longer one)?
# (grep reads a here-string, not a pipe: grep -q leaves at its first match,
# and under pipefail the writer's SIGPIPE would fail the check now and then.)
page_has() {
    grep -qE -- "(^|[^A-Za-z0-9-])$(printf '%s' "$2" | sed 's/[.[\*^$]/\\&/g')([^A-Za-z0-9-]|$)" <<<"$(page_text "$1")"
}

check_page() {  # page, what, help text on stdin
    local page=$1 what=$2 help word
    help=$(cat)
    [ -f "$page" ] || { fail "no page $page for $what"; return; }
    while read -r word; do
        page_has "$page" "$word" || fail "$(basename "$page") lacks $word of $what (add it to docs/man/$(basename "$page").scd)"
    done < <(
        help_options <<<"$help"
        help_subcommands <<<"$help"
        help_positionals <<<"$help"
    )
}

checked=0
while read -r path; do
    read -ra words <<<"$path"
    if [ "${#words[@]}" -eq 1 ]; then page=$mandir/quarnet.1; else page=$mandir/quarnet-${words[1]}.1; fi
    check_page "$page" "$path" < <("$quarnet" "${words[@]:1}" --help)
    checked=$((checked + 1))
done < <(help_command_paths "$quarnet")
[ "$checked" -ge 7 ] || fail "only $checked commands found in quarnet --help"

# quarnet-host prints one usage line: its words in capitals are the
# positionals, its dashed words the options.
host_usage=$("$build/bin/quarnet-host" --help 2>&1)
for word in $(grep -oE -- '(^| |\[)(--?[a-z][a-z-]*|[A-Z][A-Z]+)' <<<"$host_usage" | tr -d ' ['); do
    page_has "$mandir/quarnet-host.1" "$word" || fail "quarnet-host.1 lacks $word of '$host_usage'"
done
for option in -h --help; do
    page_has "$mandir/quarnet-host.1" "$option" || fail "quarnet-host.1 lacks $option"
done

for page in "$mandir"/*.1; do
    name=$(basename "$page")
    grep -q "^\.TH .*\"Quarnet $version\"" "$page" || fail "$name does not carry version $version: $(grep '^\.TH' "$page")"
    [ -f "$page.gz" ] && zcmp -s "$page" "$page.gz" || fail "$name.gz is not the page compressed"
    if command -v groff >/dev/null; then
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "$name formats with warnings: $warnings"
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "man pages hold every option of $checked commands and quarnet-host"

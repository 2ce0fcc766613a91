# Shared by the bench harnesses: sourced, not run.

# ensure_packages NAME...: installs the Debian packages that are missing.
ensure_packages() {
    local need=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
    done
    if ((${#need[@]})); then
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        echo "Installing: ${need[*]}"
        $sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
    fi
}

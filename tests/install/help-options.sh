# Reading the program's --help, shared by the man page and completion tests.
# Sourced; the functions print one item per line.

# The options of a CLI11 usage text on stdin: "-o" and "--output" of a line
# "  -o,--output TEXT ...", in the order they come.
help_options() {
    sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sed '/^$/d'
}

# The sub-commands of a CLI11 usage text on stdin.
help_subcommands() {
    sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# The positionals of a CLI11 usage text on stdin ("FOLDER", "FILE").
help_positionals() {
    sed -n '/^Positionals:/,/^$/s/^  \([A-Z][A-Z0-9_]*\) .*/\1/p'
}

# The set of values of option $1 in a CLI11 usage text on stdin, from its
# "TEXT:{a,b,c}".
help_option_values() {
    grep -E "^  ([^ ]*,)?$1 " | sed -n 's/.*:{\([^}]*\)}.*/\1/p' | tr ',' '\n'
}

# Every command path of the program $1: "quarnet", "quarnet gallery", ...
help_command_paths() {
    local program=$1
    shift
    local path=("$@") sub
    echo "quarnet${path[*]:+ ${path[*]}}"
    while read -r sub; do
        help_command_paths "$program" "${path[@]}" "$sub"
    done < <("$program" "${path[@]}" --help | help_subcommands)
}

#include "Completion.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"

namespace quarnet::cli {
namespace {

// What the word after an option (or a positional) may be.
struct ArgumentKind {
    std::string Kind;  // words, files, dirs or none
    std::vector<std::string> Words;
};

// The parser says it in the option's type name: "TEXT:{en,de}" for a set of
// values, "TEXT:FILE" or "TEXT:DIR" for existing paths, "INT..." for numbers.
ArgumentKind KindOf(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    const std::size_t open = type.find(":{");
    if (open != std::string::npos) {
        const std::size_t close = type.find('}', open);
        ArgumentKind kind{"words", {}};
        std::stringstream list(type.substr(open + 2, close - open - 2));
        for (std::string word; std::getline(list, word, ',');)
            if (!word.empty()) kind.Words.push_back(word);
        return kind;
    }
    if (type.find(":DIR") != std::string::npos) return {"dirs", {}};
    const std::string base = type.substr(0, type.find(':'));
    if (base == "INT" || base == "UINT" || base == "FLOAT" || base == "NUMBER") return {"none", {}};
    return {"files", {}};
}

bool Visible(const CLI::App& command) { return !command.get_group().empty(); }
bool Visible(const CLI::Option& option) { return !option.get_group().empty(); }
bool TakesValue(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

std::vector<std::string> NamesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

// A word in single quotes, as bash reads it back unchanged.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

void ArgumentCase(std::ostream& out, const std::string& path, const std::string& option, const ArgumentKind& kind) {
    out << "    " << Quoted(path + "|" + option) << ") _quarnet_kind=" << kind.Kind;
    if (!kind.Words.empty()) out << " _quarnet_words=" << Quoted(Joined(kind.Words));
    out << " ;;\n";
}

// One case per command for the node table and one per valued option (and
// positional) for the argument table.
void Walk(CLI::App& command, const std::string& path, std::ostream& nodes, std::ostream& arguments) {
    std::vector<std::string> subcommands, options, valued;
    for (CLI::App* sub : command.get_subcommands([](CLI::App* s) { return Visible(*s); }))
        subcommands.push_back(sub->get_name());
    bool positionalDone = false;
    for (CLI::Option* option : command.get_options()) {
        if (!Visible(*option)) continue;
        if (!option->nonpositional()) {
            // Bash offers the first positional's kind for every free word.
            if (!positionalDone) ArgumentCase(arguments, path, "", KindOf(*option));
            positionalDone = true;
            continue;
        }
        const std::vector<std::string> names = NamesOf(*option);
        options.insert(options.end(), names.begin(), names.end());
        if (!TakesValue(*option)) continue;
        valued.insert(valued.end(), names.begin(), names.end());
        for (const std::string& name : names) ArgumentCase(arguments, path, name, KindOf(*option));
    }
    if (!positionalDone && subcommands.empty()) ArgumentCase(arguments, path, "", {"none", {}});
    nodes << "    " << Quoted(path) << ")\n"
          << "        _quarnet_subcommands=" << Quoted(Joined(subcommands)) << "\n"
          << "        _quarnet_options=" << Quoted(Joined(options)) << "\n"
          << "        _quarnet_valued=" << Quoted(Joined(valued)) << " ;;\n";
    for (CLI::App* sub : command.get_subcommands([](CLI::App* s) { return Visible(*s); }))
        Walk(*sub, path + " " + sub->get_name(), nodes, arguments);
}

// The part that never changes: find the command the words reached, then
// offer an option's values, the options, the sub-commands or the
// positional's kind. Bash splits "--lang=de" into "--lang" "=" "de" unless
// COMP_WORDBREAKS lacks "=".
constexpr const char* Driver = R"(
# Is $1 one of the other words?
_quarnet_in() {
    local word=$1
    shift
    local other
    for other; do [[ $other == "$word" ]] && return 0; done
    return 1
}

_quarnet_reply() {
    local prefix=$1
    COMPREPLY=()
    case $_quarnet_kind in
    words) mapfile -t COMPREPLY < <(compgen -W "$_quarnet_words" -- "$prefix") ;;
    files)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$prefix")
        ;;
    dirs)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$prefix")
        ;;
    esac
}

_quarnet() {
    local cur=${COMP_WORDS[COMP_CWORD]} path=quarnet word i
    local _quarnet_subcommands _quarnet_options _quarnet_valued _quarnet_kind _quarnet_words
    _quarnet_node "$path"
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if _quarnet_in "$word" $_quarnet_valued; then
            [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
            ((i++))
        elif [[ $word != -* ]] && _quarnet_in "$word" $_quarnet_subcommands; then
            path+=" $word"
            _quarnet_node "$path"
        fi
    done

    local prev= before=
    ((COMP_CWORD >= 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD - 2]}
    if [[ $cur == = ]] && _quarnet_in "$prev" $_quarnet_valued; then
        _quarnet_argument "$path" "$prev"
        _quarnet_reply ""
    elif [[ $prev == = ]] && _quarnet_in "$before" $_quarnet_valued; then
        _quarnet_argument "$path" "$before"
        _quarnet_reply "$cur"
    elif _quarnet_in "$prev" $_quarnet_valued; then
        _quarnet_argument "$path" "$prev"
        _quarnet_reply "$cur"
    elif [[ $cur == --*=* ]] && _quarnet_in "${cur%%=*}" $_quarnet_valued; then
        # One word when COMP_WORDBREAKS lacks "=".
        _quarnet_argument "$path" "${cur%%=*}"
        _quarnet_reply "${cur#*=}"
        COMPREPLY=("${COMPREPLY[@]/#/${cur%%=*}=}")
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_quarnet_options" -- "$cur")
    elif [[ -n $_quarnet_subcommands ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_quarnet_subcommands" -- "$cur")
    else
        _quarnet_argument "$path" ""
        _quarnet_reply "$cur"
    fi
}
complete -F _quarnet quarnet
)";

}  // namespace

std::string BashCompletion(CLI::App& app) {
    std::ostringstream nodes, arguments;
    Walk(app, app.get_name(), nodes, arguments);
    std::ostringstream script;
    script << "# bash completion for " << app.get_name() << "\n"
           << "# Written by \"" << app.get_name()
           << " bash-completion\" from the program's option table; do not edit.\n\n"
           << "# The sub-commands, options and options taking a value of command $1.\n"
           << "_quarnet_node() {\n"
           << "    _quarnet_subcommands= _quarnet_options= _quarnet_valued=\n"
           << "    case $1 in\n"
           << nodes.str() << "    esac\n}\n\n"
           << "# What the value of option $2 of command $1 may be (positionals: $2 empty).\n"
           << "_quarnet_argument() {\n"
           << "    _quarnet_kind=files _quarnet_words=\n"
           << "    case \"$1|$2\" in\n"
           << arguments.str() << "    esac\n}\n"
           << Driver;
    return script.str();
}

void AddCompletionCommand(CLI::App& app, int& exitCode) {
    auto output = std::make_shared<std::string>();
    auto* command = app.add_subcommand("bash-completion", "Write the bash completion script");
    command->group("");  // hidden: the build runs it, users get its output installed
    command->add_option("-o,--output", *output, "The file to write (default: standard output)");
    command->callback([&app, output, &exitCode] {
        const std::string script = BashCompletion(app);
        if (output->empty()) {
            std::cout << script;
            exitCode = std::cout.flush() ? ExitOk : ExitFailure;
            return;
        }
        std::ofstream file(*output, std::ios::binary | std::ios::trunc);
        file << script;
        file.close();
        if (!file) {
            std::fprintf(stderr, "quarnet: cannot write %s\n", output->c_str());
            exitCode = ExitFailure;
            return;
        }
        exitCode = ExitOk;
    });
}

}  // namespace quarnet::cli

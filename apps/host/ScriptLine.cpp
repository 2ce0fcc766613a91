/*
 * Turns one script line into words and single words into numbers or optional strings.
 * SplitScriptLine records whether a word was quoted, and ParseScriptString relies on that flag to
 * tell a null string from a real dash. Malformed input is thrown as std::invalid_argument.
 */
#include "ScriptLine.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace quarnet::host {

std::vector<ScriptWord> SplitScriptLine(const std::string& line) {
    std::vector<ScriptWord> words;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= n) break;
        ScriptWord word;
        if (line[i] == '"') {
            // Set even when nothing follows, so "" yields an empty word instead of vanishing.
            word.Quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Before any other character the backslash is kept, so "C:\dir" needs no doubling.
                if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                word.Text.push_back(c);
            }
            if (!closed) throw std::invalid_argument("unterminated quote");
        } else {
            while (i < n && !std::isspace(static_cast<unsigned char>(line[i]))) word.Text.push_back(line[i++]);
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::int64_t ParseScriptNumber(const std::string& word) {
    if (word.empty()) throw std::invalid_argument("empty number");
    std::size_t pos = 0;
    bool negative = false;
    if (word[0] == '-' || word[0] == '+') {
        negative = word[0] == '-';
        pos = 1;
    }
    int base = 10;
    if (word.size() > pos + 1 && word[pos] == '0' && (word[pos + 1] == 'x' || word[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // Catches a lone sign and a bare "0x".
    if (pos >= word.size()) throw std::invalid_argument("not a number: " + word);
    std::uint64_t value = 0;
    for (; pos < word.size(); ++pos) {
        const char c = word[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw std::invalid_argument("not a number: " + word);
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checked after each digit, so the 64-bit value cannot overflow however long the word is.
        if (value > 0xFFFFFFFFull) throw std::invalid_argument("number out of range: " + word);
    }
    std::int64_t result = static_cast<std::int64_t>(value);
    // 0xFFFFFFFE becomes 4294967294 - 4294967296 = -2. Decimal 4294967294 stays positive, and a
    // hex number with a minus sign is simply negated.
    if (base == 16 && !negative && value > 0x7FFFFFFFull) result -= 0x100000000ll;
    if (negative) result = -result;
    if (result < std::numeric_limits<std::int32_t>::min() || result > 0xFFFFFFFFll)
        throw std::invalid_argument("number out of range: " + word);
    return result;
}

std::optional<std::string> ParseScriptString(const ScriptWord& word) {
    if (!word.Quoted && word.Text == "-") return std::nullopt;
    return word.Text;
}

}  // namespace quarnet::host

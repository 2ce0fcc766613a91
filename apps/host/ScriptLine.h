#pragma once

// One line of a quarnet-host script, split into words. A word in double
// quotes may hold blanks; a bare "-" stands for a null string where a
// string is expected.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnet::host {

struct ScriptWord {
    std::string Text;
    bool Quoted = false;
};

// Splits a line; throws std::invalid_argument on an unterminated quote.
// Inside quotes, \" and \\ stand for the quote and the backslash.
std::vector<ScriptWord> SplitScriptLine(const std::string& line);

// A number in decimal (optionally signed) or 0x hex. Hex values up to
// 0xFFFFFFFF are taken as 32-bit patterns, so 0xFFFFFFFF reads as -1.
// Throws std::invalid_argument when the word is no such number.
std::int64_t ParseScriptNumber(const std::string& word);

// A string argument: nullopt for a bare "-".
std::optional<std::string> ParseScriptString(const ScriptWord& word);

}  // namespace quarnet::host

// Letter case of ASCII text, the one way every layer folds it.
//
// Only 'A' to 'Z' fold: names and keys are 8-bit text in whatever code page
// the user has, and a byte above 127 is never taken for a letter, so the
// same two names compare alike on every system and in every locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnet {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string LowerAscii(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

// <0, 0 or >0 as a is before, alike or after b with case folded; bytes
// compare unsigned.
constexpr int CompareTextAscii(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

constexpr bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

constexpr bool StartsWithTextAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// The order of names in a folder's listing and on the page: case folded,
// and names that differ only in case in byte order, so the order is one
// and the same whatever order the system lists them in.
constexpr bool CaselessNameLess(std::string_view a, std::string_view b) {
    const int folded = CompareTextAscii(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

}  // namespace quarnet

// A text the module shows in its two languages; every table of texts
// (frame, gallery, window, command line) is made of these.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quarnet {

struct TextPair {
    std::string_view English;
    std::string_view German;
    constexpr std::string_view For(bool english) const { return english ? English : German; }
};

// text with %1 to %9 replaced by the values, in one pass over the text: a
// value that holds a mark itself (a folder named "x%2") stays as it is.
inline std::string Fill(std::string_view text, std::initializer_list<std::string> values) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[at + 1] - '1');
            if (index < values.size()) {
                out += values.begin()[index];
                ++at;
                continue;
            }
        }
        out += text[at];
    }
    return out;
}

}  // namespace quarnet

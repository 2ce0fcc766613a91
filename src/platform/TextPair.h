// A text the module shows in its two languages; every table of texts
// (frame, gallery, window, command line) is made of these.
#pragma once

#include <string_view>

namespace quarnet {

struct TextPair {
    std::string_view English;
    std::string_view German;
    constexpr std::string_view For(bool english) const { return english ? English : German; }
};

}  // namespace quarnet

// The system's ANSI code page: the encoding of the 8-bit text the system
// hands over (file names, the host's strings) and takes back (window
// texts, message boxes). UTF-8 on Linux (the locale's encoding); on Windows
// the code page GetACP() names, Windows-1252 for western languages.
//
// The sources' literals are UTF-8 and are converted where they meet text
// of the system (the page writer, the Windows backend's window texts).
#pragma once

#include <string>
#include <string_view>

namespace quarnet {

inline constexpr unsigned CodePageUtf8 = 65001;
inline constexpr unsigned CodePageWindows1252 = 1252;

unsigned SystemCodePage();
// Text of the system's code page as UTF-8, and back; the bytes as they are
// where the system's code page is UTF-8. A character the code page lacks
// becomes '?'.
std::string SystemTextToUtf8(std::string_view text);
std::string Utf8ToSystemText(std::string_view utf8);

}  // namespace quarnet

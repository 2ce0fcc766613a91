// What the browsing controls (FileCtrl) take from the platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarnet::detail {
// A name as the module's 8-bit text: in the system's ANSI code page on
// Windows, which the C runtime's file calls expect (the standard library
// would give UTF-8 there); the bytes as they are on Linux.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path TextPath(const std::string& text);

// Names in order without regard to ASCII case; byte order breaks ties so
// the order is total (FileCtrl.cpp).
bool LessNoCase(const std::string& a, const std::string& b);

// Linux: "/", the home folder, then the mounted file systems a user keeps
// files on, sorted without regard to case. Windows: the drives ("C:\").
std::vector<std::string> DriveRoots();
}  // namespace quarnet::detail

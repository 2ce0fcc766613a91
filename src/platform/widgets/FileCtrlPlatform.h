// What the browsing controls (FileCtrl) take from the platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarnet::detail {
// A path as the module's 8-bit text: in the system's ANSI code page on
// Windows, which the C runtime's file calls expect (the standard library
// would give UTF-8 there); the bytes as they are on Linux. A Windows name
// the code page cannot hold exactly is never replaced by a look-alike
// (no best fit): the path's short (8.3) form is taken where the volume has
// one, otherwise the name is marked (see MarkedName).
std::string PathText(const std::filesystem::path& path);
std::filesystem::path TextPath(const std::string& text);
// The last part of a listed entry (full path) as text, the same way.
std::string EntryName(const std::filesystem::path& entry);
// Whether the text holds a name that could not be written exactly and has
// no short form: Windows shows such a name with '?' for what it cannot
// hold, a character no file name has, so it never opens another file.
bool MarkedName(const std::string& text);

// Why a folder cannot be entered, as the system words it, and the system's
// number for it: on Windows the system's message (FormatMessage) for the
// error it gives for the path; on Linux strerror of the error.
std::string FolderError(const std::string& path, int error, int& code);

// Linux: "/", the home folder, then the mounted file systems a user keeps
// files on, sorted without regard to case. Windows: the drives ("C:\").
std::vector<std::string> DriveRoots();
}  // namespace quarnet::detail

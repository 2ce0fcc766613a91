// The browsing controls on Windows: the system's drives, names in the ANSI
// code page.
#include "platform/widgets/FileCtrlPlatform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace quarnet::detail {

// The first call only measures, the second converts. The length is passed explicitly, so no
// terminator is counted and size is the exact length of the text. An empty path returns early
// because the API refuses a length of 0.
std::string PathText(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

// The way back from PathText, through the same code page and with the same two calls.
std::filesystem::path TextPath(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return std::filesystem::path(wide);
}

std::vector<std::string> DriveRoots() {
    std::vector<std::string> roots;
    char buffer[512];
    const DWORD length = GetLogicalDriveStringsA(sizeof buffer, buffer);
    // When the buffer is too small the call returns the size it needs, which is above 512; 0 means
    // failure. Both give an empty list.
    if (length == 0 || length > sizeof buffer) return roots;
    // "A:\<0>C:\<0>...<0>"
    for (const char* drive = buffer; *drive != '\0'; drive += std::strlen(drive) + 1) roots.emplace_back(drive);
    return roots;
}

}  // namespace quarnet::detail

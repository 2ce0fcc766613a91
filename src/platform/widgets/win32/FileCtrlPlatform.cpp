// The browsing controls on Windows: the system's drives, names in the ANSI
// code page, the system's error texts.
#include "platform/widgets/FileCtrlPlatform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace quarnet::detail {
namespace {

// The text in the ANSI code page; false when a character had to be
// replaced ('?' stands for it then; never a best-fit look-alike).
bool Narrow(const std::wstring& wide, std::string& text) {
    text.clear();
    if (wide.empty()) return true;
    BOOL lossy = FALSE;
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, "?", &lossy);
    if (size <= 0) return false;
    text.assign(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, text.data(), size, "?", &lossy);
    // A character the code page only seems to hold comes back as another.
    return !lossy;
}

std::wstring ShortForm(const std::wstring& path) {
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return L"";
    std::wstring form(size, L'\0');
    const DWORD got = GetShortPathNameW(path.c_str(), form.data(), size);
    if (got == 0 || got >= size) return L"";
    form.resize(got);
    return form;
}

std::string SystemText(DWORD error) {
    char text[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                   sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
    std::string text;
    if (Narrow(path.native(), text)) return text;
    std::string shortText;
    if (const std::wstring form = ShortForm(path.native()); !form.empty() && Narrow(form, shortText)) return shortText;
    return text;
}

std::string EntryName(const std::filesystem::path& entry) {
    std::string text;
    if (Narrow(entry.filename().native(), text)) return text;
    std::string shortText;
    if (const std::wstring form = ShortForm(entry.native());
        !form.empty() && Narrow(std::filesystem::path(form).filename().native(), shortText) && shortText != text)
        return shortText;
    return text;
}

bool MarkedName(const std::string& text) { return text.find('?') != std::string::npos; }

// The way back from PathText, through the same code page and with the same two calls.
std::filesystem::path TextPath(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return std::filesystem::path(wide);
}

std::string FolderError(const std::string& path, int error, int& code) {
    // What the system says about the path itself: a drive not ready, a
    // path not found, a file where a folder was asked for.
    const DWORD attributes = GetFileAttributesW(TextPath(path).c_str());
    DWORD system = 0;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        system = GetLastError();
    else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        system = ERROR_DIRECTORY;
    else if (error == EACCES)
        system = ERROR_ACCESS_DENIED;
    if (system == 0) {
        code = error;
        return std::strerror(error);
    }
    code = static_cast<int>(system);
    return SystemText(system);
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

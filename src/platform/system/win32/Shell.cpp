// Starting programs and opening documents through the system's
// ShellExecuteA.
#include "platform/system/Shell.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/system/SystemInternal.h"
#include "platform/system/win32/Api.h"

namespace quarnet {
namespace {

constexpr int ShellSuccess = 33;  // ShellExecuteA's results above 32 mean started

// One argument as the program's command line parser reads it back: quoted
// when it holds blanks or quotes, inner quotes and the backslashes before
// them doubled as the runtime's parser expects.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string CommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += QuoteArgument(argument);
    }
    return line;
}

}  // namespace

bool detail::SystemLaunch(const LaunchRequest& request) {
    if (const char* mode = std::getenv("QUARNET_LAUNCH"); mode != nullptr && std::strcmp(mode, "log") == 0) {
        std::cerr << "start: " << request.Describe() << std::endl;
        return true;
    }
    return win32::ShellExecuteFile(0, "", request.Program, CommandLine(request.Arguments), "", SW_SHOWNORMAL) >=
           ShellSuccess;
}

// The system picks the program for a document by its kind.
std::string OpenerProgram() { return ""; }
void SetOpenerProgram(const std::string& /*program*/) {}

bool OpenDocument(const std::string& name) {
    if (name.empty()) return false;
    LaunchRequest request;
    request.Program = name;
    request.Requested = name;
    request.IsDocument = true;
    return detail::Launch(request);
}

int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    return win32::ShellExecuteFile(0, "", program, CommandLine(arguments), "", SW_SHOWNORMAL) >= ShellSuccess ? 1 : -1;
}

int OpenRegistryEditor(HWND owner) { return ShellExecute(owner, "", "regedit.exe", "", "", SW_SHOWNORMAL); }

}  // namespace quarnet

// Starting programs and opening documents through the system's
// ShellExecuteA.
#include "platform/system/Shell.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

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
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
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

bool DefaultLauncher(const LaunchRequest& request) {
    if (const char* mode = std::getenv("QUARNET_LAUNCH"); mode != nullptr && std::strcmp(mode, "log") == 0) {
        std::cerr << "start: " << request.Describe() << std::endl;
        return true;
    }
    return win32::ShellExecuteFile(0, "", request.Program, CommandLine(request.Arguments), "", SW_SHOWNORMAL) >=
           ShellSuccess;
}

Launcher& CurrentLauncher() {
    static Launcher launcher = DefaultLauncher;
    return launcher;
}

bool Launch(const LaunchRequest& request) {
    Launcher launcher = CurrentLauncher();
    return launcher(request);
}

}  // namespace

std::string LaunchRequest::Describe() const {
    if (IsDocument) return Requested;
    std::string text = Program;
    for (const auto& argument : Arguments) text += " " + argument;
    return text;
}

Launcher SetLauncher(Launcher launcher) {
    Launcher previous = std::move(CurrentLauncher());
    CurrentLauncher() = launcher ? std::move(launcher) : Launcher(DefaultLauncher);
    return previous;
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
    return Launch(request);
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    LaunchRequest request;
    request.Program = program;
    request.Arguments = arguments;
    request.Requested = program;
    return Launch(request);
}

int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    return win32::ShellExecuteFile(0, "", program, CommandLine(arguments), "", SW_SHOWNORMAL) >= ShellSuccess ? 1 : -1;
}

int OpenRegistryEditor(HWND owner) { return ShellExecute(owner, "", "regedit.exe", "", "", SW_SHOWNORMAL); }

}  // namespace quarnet

// Through the launcher, so tests and hosts see it; a verb other than ""
// and "open" is not offered by this layer.
int ShellExecute(HWND /*owner*/, const std::string& verb, const std::string& file,
                 const std::string& /*parameters*/, const std::string& /*directory*/, int /*showCommand*/) {
    constexpr int ErrorFileNotFound = 2;
    if (!verb.empty() && verb != "open") return ErrorFileNotFound;
    return quarnet::OpenDocument(file) ? 42 : ErrorFileNotFound;
}

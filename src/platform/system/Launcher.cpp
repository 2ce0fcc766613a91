// The launcher every start of a program or a document goes through; the
// backend supplies the system's own (detail::SystemLaunch) and what a
// document is opened with.
#include "platform/system/Shell.h"

#include <utility>

#include "platform/system/SystemInternal.h"

namespace quarnet {
namespace {

Launcher& CurrentLauncher() {
    static Launcher launcher = detail::SystemLaunch;
    return launcher;
}

}  // namespace

namespace detail {
bool Launch(const LaunchRequest& request) {
    Launcher launcher = CurrentLauncher();
    return launcher(request);
}
}  // namespace detail

std::string LaunchRequest::Describe() const {
    if (IsDocument) return Requested;
    std::string text = Program;
    for (const auto& argument : Arguments) text += " " + argument;
    return text;
}

Launcher SetLauncher(Launcher launcher) {
    Launcher previous = std::move(CurrentLauncher());
    CurrentLauncher() = launcher ? std::move(launcher) : Launcher(detail::SystemLaunch);
    return previous;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    LaunchRequest request;
    request.Program = program;
    request.Arguments = arguments;
    request.Requested = program;
    return detail::Launch(request);
}

}  // namespace quarnet

// Through the launcher, so tests and hosts see it; a verb other than ""
// and "open" is not offered by this layer.
int ShellExecute(HWND /*owner*/, const std::string& verb, const std::string& file, const std::string& /*parameters*/,
                 const std::string& /*directory*/, int /*showCommand*/) {
    constexpr int ErrorFileNotFound = 2;
    if (!verb.empty() && verb != "open") return ErrorFileNotFound;
    return quarnet::OpenDocument(file) ? 42 : ErrorFileNotFound;
}

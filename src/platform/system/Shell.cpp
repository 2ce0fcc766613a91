/*
 * Turns a request to open a document or run a program into a LaunchRequest and hands it to a
 * replaceable launcher, which by default spawns a child process without a shell. ShellExecute and
 * OpenRegistryEditor both end in OpenDocument, which shares the final Launch step with
 * StartProgram. The launcher and the opener name are process-wide settings in function-local
 * statics, looked up again at each launch, so a change takes effect with the next request.
 */
#include "platform/system/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/system/Registry.h"

extern char** environ;

namespace quarnet {
namespace {

bool DefaultLauncher(const LaunchRequest& request) {
    // SpawnDetached gives a process id or -1, so true means the child was started, not that it
    // finished well.
    return SpawnDetached(request.Program, request.Arguments) > 0;
}

Launcher& CurrentLauncher() {
    static Launcher launcher = DefaultLauncher;
    return launcher;
}

std::string& OpenerSetting() {
    static std::string opener;
    return opener;
}

bool Launch(const LaunchRequest& request) {
    // The copy keeps the running function alive even if the launcher itself calls SetLauncher.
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
    // An empty std::function would throw when Launch calls it, so the default takes its place.
    CurrentLauncher() = launcher ? std::move(launcher) : Launcher(DefaultLauncher);
    return previous;
}

std::string OpenerProgram() {
    // The setting beats the environment, and an empty QUARNET_OPENER counts as unset.
    if (!OpenerSetting().empty()) return OpenerSetting();
    if (const char* env = std::getenv("QUARNET_OPENER"); env != nullptr && *env != '\0') return env;
    return "xdg-open";
}

void SetOpenerProgram(const std::string& program) { OpenerSetting() = program; }

bool OpenDocument(const std::string& name) {
    if (name.empty()) return false;
    LaunchRequest request;
    request.Program = OpenerProgram();
    // A name such as "--help" must stay a file name for the opener.
    request.Arguments = {name.front() == '-' ? "./" + name : name};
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
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    // argv points into strings, which must therefore be complete before the pointers are taken and
    // must outlive the spawn call. "xdg-open" with "a b.htm" gives two entries and the closing
    // null.
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    // Reaped in the background so no zombie stays behind; nobody waits for
    // the opener to finish.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait with EINTR before the child has ended, so the wait is
        // repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

}  // namespace quarnet

int ShellExecute(HWND /*owner*/, const std::string& verb, const std::string& file,
                 const std::string& /*parameters*/, const std::string& /*directory*/, int /*showCommand*/) {
    constexpr int ErrorFileNotFound = 2;
    if (!verb.empty() && verb != "open") return ErrorFileNotFound;
    // Callers test for a value above 32; 42 carries no further meaning.
    return quarnet::OpenDocument(file) ? 42 : ErrorFileNotFound;
}

int quarnet::OpenRegistryEditor(HWND owner) {
    return ShellExecute(owner, "", RegistryFilePath(), "", "", SW_SHOWNORMAL);
}

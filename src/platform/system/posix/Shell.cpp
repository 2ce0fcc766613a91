// Starting programs and opening documents without a desktop of our own:
// posix_spawnp with an argument list, never a shell.
#include "platform/system/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/system/Registry.h"
#include "platform/system/SystemInternal.h"

extern char** environ;

namespace quarnet {
namespace {

std::string& OpenerSetting() {
    static std::string opener;
    return opener;
}

}  // namespace

bool detail::SystemLaunch(const LaunchRequest& request) {
    return SpawnDetached(request.Program, request.Arguments) > 0;
}

std::string OpenerProgram() {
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
    return detail::Launch(request);
}

int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    // Reaped in the background so no zombie stays behind; nobody waits for
    // the opener to finish.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

}  // namespace quarnet

int quarnet::OpenRegistryEditor(HWND owner) {
    return ShellExecute(owner, "", RegistryFilePath(), "", "", SW_SHOWNORMAL);
}

#include "platform/system/Restart.h"

#include "platform/system/Shell.h"

namespace {

quarnet::RestartHook& Hook() {
    static quarnet::RestartHook hook = quarnet::RequestSystemRestart;
    return hook;
}

int& Count() {
    static int count = 0;
    return count;
}

}  // namespace

bool ExitWindowsEx(unsigned flags, unsigned /*reason*/) {
    ++Count();
    quarnet::RestartHook hook = Hook();
    return hook(flags);
}

namespace quarnet {

RestartHook SetRestartHook(RestartHook hook) {
    RestartHook previous = std::move(Hook());
    Hook() = hook ? std::move(hook) : RestartHook(RequestSystemRestart);
    return previous;
}

int RestartRequestCount() { return Count(); }

bool RequestSystemRestart(unsigned flags) {
    // The system's service manager does the work and applies its policy;
    // EWX_FORCE needs nothing extra there.
    if (flags & EWX_REBOOT) return StartProgram("systemctl", {"reboot"});
    if (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) return StartProgram("systemctl", {"poweroff"});
    return false;
}

}  // namespace quarnet

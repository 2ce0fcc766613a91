#include "platform/system/Restart.h"

namespace {

// Headless, nobody can be asked or would want the test machine restarted:
// refuse, and the caller reports that the restart did not happen.
bool Refuse(unsigned /*flags*/) { return false; }

quarnet::RestartHook& Hook() {
    static quarnet::RestartHook hook = Refuse;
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
    Hook() = hook ? std::move(hook) : RestartHook(Refuse);
    return previous;
}

int RestartRequestCount() { return Count(); }

}  // namespace quarnet

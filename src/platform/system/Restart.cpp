// The hook and its count; RequestSystemRestart is the backend's.
#include "platform/system/Restart.h"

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

}  // namespace quarnet

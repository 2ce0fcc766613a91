// Ending the session or restarting the machine (the system's ExitWindowsEx).
//
// The default hook asks the system for it through the launcher (Shell.h):
// EWX_REBOOT starts "systemctl reboot", EWX_SHUTDOWN and EWX_POWEROFF
// "systemctl poweroff" (the system's own policy decides whether the user may);
// ending only the session (EWX_LOGOFF) is refused. On Windows it is the
// system's ExitWindowsEx with the shutdown privilege enabled around it
// (OpenProcessToken, LookupPrivilegeValueA, AdjustTokenPrivileges), unless
// QUARNET_NO_RESTART is set, which refuses every request (test runs). The result tells whether
// the request could be handed on. Callers ask the user first (the frame's
// NeuStart wants a Yes); tests replace the hook, or the launcher.
//
//   quarnet::SetRestartHook([](unsigned flags) { recorded.push_back(flags); return true; });
//   if (!ExitWindowsEx(EWX_REBOOT, 0)) { ...report... }
#pragma once

#include <functional>

inline constexpr unsigned EWX_LOGOFF = 0;
inline constexpr unsigned EWX_SHUTDOWN = 1;
inline constexpr unsigned EWX_REBOOT = 2;
inline constexpr unsigned EWX_FORCE = 4;
inline constexpr unsigned EWX_POWEROFF = 8;

// True when the request was accepted.
bool ExitWindowsEx(unsigned flags, unsigned reason);

namespace quarnet {

using RestartHook = std::function<bool(unsigned flags)>;
// Returns the previous hook; an empty function restores the default.
RestartHook SetRestartHook(RestartHook hook);
// Number of ExitWindowsEx calls so far (any result), for tests and hosts.
int RestartRequestCount();
// The default hook: hands the request to the system (see above).
bool RequestSystemRestart(unsigned flags);

}  // namespace quarnet

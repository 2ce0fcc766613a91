// Ending the session or restarting the machine (the system's ExitWindowsEx).
//
// The layer never restarts anything on its own: the default hook refuses and
// ExitWindowsEx reports failure. A backend that may really restart the
// machine installs its own hook, after the user has said Yes.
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
// Returns the previous hook; an empty function restores the default (refuse).
RestartHook SetRestartHook(RestartHook hook);
// Number of ExitWindowsEx calls so far (any result), for tests and hosts.
int RestartRequestCount();

}  // namespace quarnet

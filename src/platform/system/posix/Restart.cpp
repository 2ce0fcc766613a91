#include "platform/system/Restart.h"

#include "platform/system/Shell.h"

namespace quarnet {

bool RequestSystemRestart(unsigned flags) {
    // The system's service manager does the work and applies its policy;
    // EWX_FORCE needs nothing extra there.
    if (flags & EWX_REBOOT) return StartProgram("systemctl", {"reboot"});
    if (flags & (EWX_SHUTDOWN | EWX_POWEROFF)) return StartProgram("systemctl", {"poweroff"});
    return false;
}

}  // namespace quarnet

#include "platform/system/Restart.h"

#include <cstdlib>

#include "platform/system/DeveloperNote.h"
#include "platform/system/win32/Api.h"

namespace quarnet {

bool RequestSystemRestart(unsigned flags) {
    // A test run can never end the session of the machine it runs on,
    // whatever a box answered.
    if (const char* guard = std::getenv("QUARNET_NO_RESTART"); guard != nullptr && *guard != '\0') {
        DeveloperNote("restart refused (QUARNET_NO_RESTART is set)");
        return false;
    }
    return win32::ExitWindowsWithShutdownPrivilege(flags, 0);
}

}  // namespace quarnet

// The drive box's roots on Windows: the system's drives.
#include "platform/widgets/DriveRoots.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace quarnet::detail {

std::vector<std::string> DriveRoots() {
    std::vector<std::string> roots;
    char buffer[512];
    const DWORD length = GetLogicalDriveStringsA(sizeof buffer, buffer);
    if (length == 0 || length > sizeof buffer) return roots;
    // "A:\<0>C:\<0>...<0>"
    for (const char* drive = buffer; *drive != '\0'; drive += std::strlen(drive) + 1) roots.emplace_back(drive);
    return roots;
}

}  // namespace quarnet::detail

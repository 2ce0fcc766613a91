// The roots the drive box offers, from the platform (FileCtrl's helper).
#pragma once

#include <string>
#include <vector>

namespace quarnet::detail {
// Linux: "/", the home folder, then the mounted file systems a user keeps
// files on, sorted without regard to case. Windows: the drives ("C:\").
std::vector<std::string> DriveRoots();
}  // namespace quarnet::detail

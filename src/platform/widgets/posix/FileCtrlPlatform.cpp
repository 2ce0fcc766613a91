// The browsing controls on Linux: the mount table and the home folder as
// the drive box's roots; names are bytes.
#include "platform/widgets/FileCtrlPlatform.h"
#include "platform/AsciiCase.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string DecodeMountField(const std::string& field) {
    // /proc/self/mounts writes blanks and the like as \040 (octal).
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // "My\040Disk" becomes "My Disk": octal 040 is 32, a blank. A backslash without three
        // characters after it, or not followed by a digit, is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool IsPseudoFileSystem(const std::string& type) {
    // tmpfs, squashfs and overlay can hold ordinary files but are left out too; a root folder on
    // overlay still appears, because DriveRoots adds "/" without asking here.
    static const char* const pseudo[] = {
        "proc",    "sysfs",    "cgroup",    "cgroup2",  "devpts",  "devtmpfs",  "mqueue", "securityfs",  "debugfs",
        "tracefs", "pstore",   "bpf",       "configfs", "fusectl", "hugetlbfs", "autofs", "binfmt_misc", "rpc_pipefs",
        "nsfs",    "efivarfs", "selinuxfs", "ramfs",    "tmpfs",   "squashfs",  "overlay"};
    return std::find_if(std::begin(pseudo), std::end(pseudo), [&](const char* t) { return type == t; }) !=
           std::end(pseudo);
}

bool UnderSystemFolder(const std::string& mount) {
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap"}) {
        const size_t len = std::strlen(prefix);
        // The prefix must end at a path boundary: "/dev/shm" matches, "/devel" does not.
        if (mount.compare(0, len, prefix) == 0 && (mount.size() == len || mount[len] == '/')) return true;
    }
    return false;
}

std::string HomeFolder() {
    // A HOME that is unset, empty or relative is passed over for the user database; "" means
    // neither gave a folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
    return "";
}

}  // namespace

namespace quarnet::detail {

std::string PathText(const std::filesystem::path& path) { return path.string(); }
std::filesystem::path TextPath(const std::string& text) { return std::filesystem::path(text); }
std::string EntryName(const std::filesystem::path& entry) { return entry.filename().string(); }
bool MarkedName(const std::string&) { return false; }

// The system's error number serves as the code unchanged; the folder's name plays no part in the
// text.
std::string FolderError(const std::string&, int error, int& code) {
    code = error;
    return std::strerror(error);
}

// Returns "/" first, then the home folder, then the remaining mounts sorted by name. If the mount
// table cannot be opened the loop does not run, and the first two still come back.
std::vector<std::string> DriveRoots() {
    std::vector<std::string> mounts;
    std::ifstream table("/proc/self/mounts");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string device, mount, type;
        if (!(fields >> device >> mount >> type)) continue;
        // Decoded only after the line is split, since a decoded blank would break the mount point
        // into two fields.
        mount = DecodeMountField(mount);
        if (mount == "/" || IsPseudoFileSystem(type) || UnderSystemFolder(mount)) continue;
        // With an error code, a mount that cannot be queried is skipped instead of throwing and
        // losing the whole list.
        std::error_code ec;
        if (!fs::is_directory(mount, ec)) continue;  // bind-mounted single files
        mounts.push_back(mount);
    }
    std::sort(mounts.begin(), mounts.end(), quarnet::CaselessNameLess);
    std::vector<std::string> roots{"/"};
    if (const std::string home = HomeFolder(); !home.empty()) roots.push_back(home);
    for (const auto& m : mounts) roots.push_back(m);
    return roots;
}

}  // namespace quarnet::detail

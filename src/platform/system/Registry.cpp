#include "platform/system/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;
constexpr const char* CurrentUser = "HKEY_CURRENT_USER";

std::string& FileOverride() {
    static std::string path;
    return path;
}

std::function<void()>& MidWriteHook() {
    static std::function<void()> hook;
    return hook;
}

void ReportOnStandardError(const std::string& message) { std::cerr << "quarnet: " << message << "\n"; }

std::function<void(const std::string&)>& Reporter() {
    static std::function<void(const std::string&)> reporter = ReportOnStandardError;
    return reporter;
}

// One report per file state: every access reads the file afresh, and a
// file that stays unreadable would otherwise be reported at each.
void ReportOnce(const std::string& path, const struct stat& st, const std::string& message) {
    static std::string last;
    const std::string state = path + '\n' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
                              std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    if (state == last) return;
    last = state;
    if (Reporter()) Reporter()(message);
}

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsWithText(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::string TrimSlashes(const std::string& path) {
    size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos) return "";
    size_t last = path.find_last_not_of('\\');
    return path.substr(first, last - first + 1);
}

// Why the text is no registry, or "" when it is one: a JSON object whose
// HKEY_CURRENT_USER, when there, maps key paths to objects of values.
std::string ShapeFault(const std::string& text, Json& root) {
    if (text.empty()) return "the file is empty";
    root = Json::parse(text, nullptr, false);
    if (root.is_discarded()) return "the file is not complete JSON";
    if (!root.is_object()) return "the file is not a JSON object";
    if (!root.contains(CurrentUser)) return "";
    if (!root[CurrentUser].is_object()) return std::string(CurrentUser) + " is not a JSON object";
    for (const auto& [name, value] : root[CurrentUser].items())
        if (!value.is_object()) return "the key \"" + name + "\" is not a JSON object";
    return "";
}

// The whole file as JSON; an empty registry when there is no file yet.
//
// A damaged file (empty, cut short, not JSON, of the wrong shape) reads as
// an empty registry: it is reported once and renamed to PATH.broken, so its
// values are kept for a person and the next write starts a new file. A file
// that cannot be read, or a damaged one that cannot be moved aside, reads as
// empty too, but must never be replaced: *replaceable is false then.
Json LoadFile(const std::string& path, bool* replaceable = nullptr) {
    if (replaceable != nullptr) *replaceable = true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return Json::object();
    struct stat st {};
    std::string text;
    bool readable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = fd < 0 ? errno : readable ? 0 : EISDIR;
    for (char buffer[65536]; readable;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno, readable = false;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) ::close(fd);
    if (!readable) {
        const std::string reason = std::strerror(error);
        ReportOnce(path, st, "cannot read the registry file " + path + " (" + reason + "); its values are not used");
        if (replaceable != nullptr) *replaceable = false;
        return Json::object();
    }
    Json root;
    const std::string fault = ShapeFault(text, root);
    if (fault.empty()) return root;
    // Moved aside only while the name still holds the file that was read;
    // another process may have put a sound one there meanwhile.
    const std::string broken = path + ".broken";
    struct stat now {};
    const bool same = ::stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
    if (!same) return LoadFile(path, replaceable);
    if (::rename(path.c_str(), broken.c_str()) == 0) {
        if (Reporter())
            Reporter()("the registry file " + path + " is damaged (" + fault + "); it is kept as " + broken +
                       " and the registry starts empty");
        return Json::object();
    }
    const std::string reason = std::strerror(errno);
    ReportOnce(path, st,
               "the registry file " + path + " is damaged (" + fault + ") and cannot be kept aside as " + broken +
                   " (" + reason + "); its values are not used");
    if (replaceable != nullptr) *replaceable = false;
    return Json::object();
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// New content goes to a temporary file beside the old one, reaches the disk,
// and only then replaces the old file in one rename: a crash at any moment
// leaves either the old or the new registry whole.
// Temporary files of writers that were killed before their rename: the
// process named in the name is gone.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const std::string stem = base + ".tmp-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
        const std::string digits = name.substr(stem.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == ::getpid() || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink((folder / name).c_str());
    }
    ::closedir(dir);
}

bool SaveFile(const std::string& path, const Json& root) {
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    RemoveStaleTemporaries(folder, std::filesystem::path(path).filename().string());
    const std::string text = root.dump(2) + "\n";
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    try {
        const size_t half = text.size() / 2;
        ok = WriteAll(fd, text.data(), half);
        if (ok && MidWriteHook()) MidWriteHook()();
        ok = ok && WriteAll(fd, text.data() + half, text.size() - half);
        ok = ok && ::fsync(fd) == 0;
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself is made durable by syncing the folder.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

Json& Keys(Json& root) {
    if (!root.contains(CurrentUser)) root[CurrentUser] = Json::object();
    return root[CurrentUser];
}

// The stored spelling of a key path, or "" when there is no such key.
// Sub-keys imply their parents, as in the system's registry.
std::string FindKey(Json& root, const std::string& path) {
    if (!root.contains(CurrentUser) || path.empty()) return "";
    for (auto& [name, value] : root[CurrentUser].items())
        if (SameText(name, path)) return name;
    for (auto& [name, value] : root[CurrentUser].items())
        if (StartsWithText(name, path + "\\")) return name.substr(0, path.size());
    return "";
}

// The stored spelling of a value name in a key, or "".
std::string FindValue(const Json& key, const std::string& name) {
    for (const auto& [stored, value] : key.items())
        if (SameText(stored, name)) return stored;
    return "";
}

TRegDataType TypeOf(const Json& value) {
    if (value.is_string()) return rdString;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= 0xFFFFFFFFull ? rdInteger : rdUnknown;
        const auto number = value.get<std::int64_t>();
        return number >= std::numeric_limits<std::int32_t>::min() && number <= 0xFFFFFFFFll ? rdInteger
                                                                                              : rdUnknown;
    }
    return rdUnknown;
}

}  // namespace

namespace quarnet {

std::string RegistryFilePath() {
    if (!FileOverride().empty()) return FileOverride();
    if (const char* env = std::getenv("QUARNET_REGISTRY"); env != nullptr && *env != '\0') return env;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::string(home) + "/.config";
    } else {
        config = ".config";
    }
    return config + "/quarnet/registry.json";
}

void SetRegistryFileOverride(const std::string& path) { FileOverride() = path; }

void SetRegistryReporter(std::function<void(const std::string&)> reporter) { Reporter() = std::move(reporter); }

namespace registry_testing {
void SetMidWriteHook(std::function<void()> hook) { MidWriteHook() = std::move(hook); }
}  // namespace registry_testing

}  // namespace quarnet

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY key) {
    CloseKey();
    rootKey_ = key;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    if (rootKey_ != HKEY_CURRENT_USER) return false;
    // A path without a leading '\' is relative to the open key, as in the
    // class library.
    std::string path = TrimSlashes(key);
    if (open_ && !key.empty() && key.front() != '\\' && !currentPath_.empty())
        path = path.empty() ? currentPath_ : currentPath_ + "\\" + path;
    const std::string file = quarnet::RegistryFilePath();
    bool replaceable = true;
    Json root = LoadFile(file, &replaceable);
    std::string stored = FindKey(root, path);
    if (stored.empty() && !path.empty()) {
        if (!canCreate || !replaceable) return false;
        Keys(root)[path] = Json::object();
        if (!SaveFile(file, root)) return false;
        stored = path;
    }
    CloseKey();
    open_ = true;
    currentPath_ = stored;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    currentPath_.clear();
}

bool TRegistry::KeyExists(const std::string& key) {
    if (rootKey_ != HKEY_CURRENT_USER) return false;
    const std::string path = TrimSlashes(key);
    Json root = LoadFile(quarnet::RegistryFilePath());
    if (path.empty()) return true;
    if (!root.contains(CurrentUser)) return false;
    for (const auto& [name, value] : root[CurrentUser].items())
        if (SameText(name, path) || StartsWithText(name, path + "\\")) return true;
    return false;
}

bool TRegistry::DeleteKey(const std::string& key) {
    if (rootKey_ != HKEY_CURRENT_USER) return false;
    const std::string path = TrimSlashes(key);
    if (path.empty()) return false;
    const std::string file = quarnet::RegistryFilePath();
    bool replaceable = true;
    Json root = LoadFile(file, &replaceable);
    if (!replaceable || !root.contains(CurrentUser)) return false;
    Json kept = Json::object();
    bool found = false;
    for (auto& [name, value] : root[CurrentUser].items()) {
        if (SameText(name, path) || StartsWithText(name, path + "\\"))
            found = true;
        else
            kept[name] = value;
    }
    if (!found) return false;
    root[CurrentUser] = kept;
    return SaveFile(file, root);
}

namespace {

// The open key's values (a copy), or null JSON when no key is open.
Json OpenValues(bool open, const std::string& path) {
    if (!open) return Json();
    Json root = LoadFile(quarnet::RegistryFilePath());
    if (path.empty()) return Json::object();
    const std::string stored = FindKey(root, path);
    // Deleted meanwhile, or a parent that exists only through its sub-keys.
    if (stored.empty() || !root[CurrentUser].contains(stored)) return Json::object();
    return root[CurrentUser][stored];
}

}  // namespace

bool TRegistry::ValueExists(const std::string& name) {
    const Json values = OpenValues(open_, currentPath_);
    return values.is_object() && !FindValue(values, name).empty();
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
    const Json values = OpenValues(open_, currentPath_);
    if (!values.is_object()) return rdUnknown;
    const std::string stored = FindValue(values, name);
    return stored.empty() ? rdUnknown : TypeOf(values[stored]);
}

std::int32_t TRegistry::ReadInteger(const std::string& name) {
    const Json values = OpenValues(open_, currentPath_);
    const std::string stored = values.is_object() ? FindValue(values, name) : "";
    if (stored.empty()) throw ERegistryException("Failed to get data for '" + name + "'");
    const Json& value = values[stored];
    if (TypeOf(value) != rdInteger) throw ERegistryException("Invalid data type for '" + name + "'");
    // A 32-bit number value: stored unsigned values above 2^31 read back as
    // the negative numbers they are bit for bit.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
}

std::string TRegistry::ReadString(const std::string& name) {
    const Json values = OpenValues(open_, currentPath_);
    const std::string stored = values.is_object() ? FindValue(values, name) : "";
    if (stored.empty()) throw ERegistryException("Failed to get data for '" + name + "'");
    const Json& value = values[stored];
    if (!value.is_string()) throw ERegistryException("Invalid data type for '" + name + "'");
    return value.get<std::string>();
}

namespace {

void WriteValue(bool open, const std::string& path, const std::string& name, Json value) {
    if (!open) throw ERegistryException("Failed to set data for '" + name + "'");
    const std::string file = quarnet::RegistryFilePath();
    bool replaceable = true;
    Json root = LoadFile(file, &replaceable);
    if (!replaceable) throw ERegistryException("Failed to set data for '" + name + "'");
    std::string stored = path.empty() ? std::string() : FindKey(root, path);
    if (stored.empty()) stored = path;  // deleted meanwhile: written again
    Json& key = Keys(root)[stored];
    if (!key.is_object()) key = Json::object();
    std::string valueName = FindValue(key, name);
    if (valueName.empty()) valueName = name;
    key[valueName] = std::move(value);
    if (!SaveFile(file, root)) throw ERegistryException("Failed to set data for '" + name + "'");
}

}  // namespace

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    WriteValue(open_, currentPath_, name, Json(value));
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue(open_, currentPath_, name, Json(value));
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!open_) return false;
    const std::string file = quarnet::RegistryFilePath();
    bool replaceable = true;
    Json root = LoadFile(file, &replaceable);
    const std::string stored = currentPath_.empty() ? std::string() : FindKey(root, currentPath_);
    if (!replaceable || stored.empty()) return false;
    Json& key = root[CurrentUser][stored];
    const std::string valueName = FindValue(key, name);
    if (valueName.empty()) return false;
    key.erase(valueName);
    return SaveFile(file, root);
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    const Json values = OpenValues(open_, currentPath_);
    if (!values.is_object()) return names;
    for (const auto& [name, value] : values.items()) names.push_back(name);
    return names;
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    if (!open_) return names;
    Json root = LoadFile(quarnet::RegistryFilePath());
    if (!root.contains(CurrentUser)) return names;
    const std::string prefix = currentPath_.empty() ? std::string() : currentPath_ + "\\";
    for (const auto& [name, value] : root[CurrentUser].items()) {
        if (!StartsWithText(name, prefix) || name.size() == prefix.size()) continue;
        std::string rest = name.substr(prefix.size());
        rest = rest.substr(0, rest.find('\\'));
        bool seen = false;
        for (const auto& n : names) seen = seen || SameText(n, rest);
        if (!seen) names.push_back(rest);
    }
    return names;
}

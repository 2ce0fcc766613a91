// TRegistry: keys and values under HKEY_CURRENT_USER, kept in one JSON file.
//
// Use:
//   TRegistry reg;                                   // RootKey HKEY_CURRENT_USER
//   if (reg.OpenKey("SOFTWARE\\PendrelTools\\Malvoro 2000", true)) {
//       bool on = !reg.ValueExists("BSControl") || reg.ReadInteger("BSControl") != 0;
//       reg.WriteString("LastKey", "...");
//       reg.CloseKey();
//   }
//
// The file: QUARNET_REGISTRY names it when set; otherwise
// $XDG_CONFIG_HOME/quarnet/registry.json (or ~/.config/quarnet/registry.json).
// SetRegistryFileOverride beats both (for a host's setting).
// Layout (the format is plain so a person can edit it in any editor):
//   { "HKEY_CURRENT_USER": { "SOFTWARE\\PendrelTools\\Malvoro 2000": { "BSControl": 1 } } }
// A JSON integer is a 32-bit number value, a JSON string a string value;
// anything else is a value of a kind this layer does not read.
// Key paths and value names compare without regard to ASCII case; a key keeps
// the spelling it was created with. Leading/trailing '\' are ignored.
//
// Every access sees the file as it is now and every change rewrites it at
// once: the process keeps the file as it last read or wrote it, parsed,
// until the file's identity, size or times differ (one changed too shortly
// before it was read for its times to tell is compared byte for byte). The
// new content goes to a temporary file beside it, which is flushed and then
// renamed over the old one, so a crash leaves the old or the new file,
// never a half-written one (temporaries of killed writers are removed by
// the next write). A symbolic link at the file's name is followed: its
// target is rewritten, with its permission bits kept; a new file gets those
// the umask leaves. A missing file is an empty registry. A damaged file
// (empty, cut short, not JSON, not of the layout above, over 64 MB) reads as an empty
// registry: the damage is reported and the file renamed to
// "registry.json.broken" (its values kept for a person), so the next change
// writes a new file. A file that cannot be read, or a damaged one that cannot
// be moved aside, also reads as empty but is never replaced: changes fail
// (OpenKey cannot create, writes raise, deletes return false).
//
// Errors (ERegistryException, the class library's texts):
//   wrong kind of value   "Invalid data type for 'NAME'"
//   missing value         "Failed to get data for 'NAME'"
//   no key open on write  "Failed to set data for 'NAME'"
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
public:
    TRegistry();
    ~TRegistry();  // closes the key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return rootKey_; }
    // Closes an open key first. Only HKEY_CURRENT_USER is kept in the file;
    // other roots open nothing.
    void SetRootKey(HKEY key);

    // Opens the key (a path relative to the root). With canCreate a missing
    // key is created (and stored, empty). Returns false when the key does not
    // exist and may not be created, or the root holds nothing.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    bool KeyExists(const std::string& key);
    bool DeleteKey(const std::string& key);
    // The open key's path as created, or "" when none is open.
    const std::string& CurrentPath() const { return currentPath_; }

    bool ValueExists(const std::string& name);
    TRegDataType GetDataType(const std::string& name);
    std::int32_t ReadInteger(const std::string& name);
    std::string ReadString(const std::string& name);
    bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteString(const std::string& name, const std::string& value);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames();
    std::vector<std::string> GetKeyNames();  // direct sub-keys of the open key

private:
    HKEY rootKey_ = HKEY_CURRENT_USER;
    bool open_ = false;
    std::string currentPath_;
};

namespace quarnet {

// The file the registry uses now (override, QUARNET_REGISTRY, config folder).
std::string RegistryFilePath();
// A host's setting; an empty path removes the override.
void SetRegistryFileOverride(const std::string& path);
// Where damage of the registry file is told, one message a time (without a
// program prefix). By default "quarnet: MESSAGE" goes to standard error; an
// empty function keeps it silent.
void SetRegistryReporter(std::function<void(const std::string&)> reporter);

namespace registry_testing {
// Called while a new registry file is written, after half of its bytes;
// lets tests crash or fail a write midway. Empty: no hook.
void SetMidWriteHook(std::function<void()> hook);
}  // namespace registry_testing

}  // namespace quarnet

// The registry store over the system's registry (advapi32). Every access
// opens the key and closes it again right after, so nothing stays open
// between calls.
#include "platform/system/RegistryStore.h"

#include "platform/system/win32/Api.h"

namespace quarnet::registrystore {
namespace {

namespace api = quarnet::win32;

// Translates name by name instead of casting, so the two enumerations may list their kinds in
// different orders without a value changing its meaning.
ValueKind KindOf(api::ValueKind kind) {
    switch (kind) {
        case api::ValueKind::Missing: return ValueKind::Missing;
        case api::ValueKind::String: return ValueKind::String;
        case api::ValueKind::ExpandString: return ValueKind::ExpandString;
        case api::ValueKind::Integer: return ValueKind::Integer;
        case api::ValueKind::Binary: return ValueKind::Binary;
        default: return ValueKind::Other;
    }
}

}  // namespace

// The result is the path itself and no handle: the key is closed again by the time this returns,
// so later calls pass root and path once more. Test the optional and not its text, since opening
// the empty path (the root) yields an empty string on success.
std::optional<std::string> OpenKey(HKEY root, const std::string& path, bool create) {
    if (!api::RegistryOpen(root, path, create)) return std::nullopt;
    return path;
}

bool KeyExists(HKEY root, const std::string& path) { return api::RegistryKeyExists(root, path); }

bool DeleteKey(HKEY root, const std::string& path) { return api::RegistryDeleteKey(root, path); }

// The kind decides which field counts: Text for the two string kinds, Number for Integer. A caller
// looks at it first, because a number of 0 or an empty text can also mean that nothing was read.
Value Read(HKEY root, const std::string& path, const std::string& name) {
    api::RegistryValue read = api::RegistryRead(root, path, name);
    return Value{KindOf(read.Kind), std::move(read.Text), read.Number};
}

bool WriteInteger(HKEY root, const std::string& path, const std::string& name, std::uint32_t value) {
    return api::RegistryWriteInteger(root, path, name, value);
}

bool WriteString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    return api::RegistryWriteString(root, path, name, value);
}

bool DeleteValue(HKEY root, const std::string& path, const std::string& name) {
    return api::RegistryDeleteValue(root, path, name);
}

std::vector<std::string> ValueNames(HKEY root, const std::string& path) { return api::RegistryValueNames(root, path); }

std::vector<std::string> KeyNames(HKEY root, const std::string& path) { return api::RegistryKeyNames(root, path); }

}  // namespace quarnet::registrystore

// TRegistry over the system's registry (advapi32). Every access opens the
// key and closes it again right after, so nothing stays open between calls.
#include "platform/system/Registry.h"

#include "platform/system/win32/Api.h"

namespace {

namespace api = quarnet::win32;

// Drops backslashes at both ends and keeps the inner ones: '\A\B\' becomes 'A\B'. An empty path,
// or one of backslashes alone, gives "".
std::string TrimSlashes(const std::string& path) {
    const size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos) return "";
    const size_t last = path.find_last_not_of('\\');
    return path.substr(first, last - first + 1);
}

// With no key open the result is a default RegistryValue, whose Kind is Missing, so callers treat
// a closed key like an absent value.
api::RegistryValue ReadValue(bool open, HKEY root, const std::string& path, const std::string& name) {
    if (!open) return {};
    return api::RegistryRead(root, path, name);
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

// The current path is relative to the old root, so it is dropped before the root changes.
void TRegistry::SetRootKey(HKEY key) {
    CloseKey();
    rootKey_ = key;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    // A path without a leading '\' is relative to the open key, as in the
    // class library.
    std::string path = TrimSlashes(key);
    // With 'A\B' open, 'C' leads to 'A\B\C' and '\C' to 'C'. An empty key skips the join and
    // leaves the path empty, whatever is open.
    if (open_ && !key.empty() && key.front() != '\\' && !currentPath_.empty())
        path = path.empty() ? currentPath_ : currentPath_ + "\\" + path;
    // The call only tests or makes the key. On failure nothing has changed yet, so a key opened
    // earlier stays current.
    if (!api::RegistryOpen(rootKey_, path, canCreate)) return false;
    CloseKey();
    open_ = true;
    currentPath_ = path;
    return true;
}

// No system handle is held between calls, so closing only forgets the path and can be repeated.
void TRegistry::CloseKey() {
    open_ = false;
    currentPath_.clear();
}

// Counts from the root key even without a leading backslash; unlike in OpenKey, the open key plays
// no part.
bool TRegistry::KeyExists(const std::string& key) { return api::RegistryKeyExists(rootKey_, TrimSlashes(key)); }

bool TRegistry::DeleteKey(const std::string& key) { return api::RegistryDeleteKey(rootKey_, TrimSlashes(key)); }

bool TRegistry::ValueExists(const std::string& name) {
    return ReadValue(open_, rootKey_, currentPath_, name).Kind != api::ValueKind::Missing;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
    switch (ReadValue(open_, rootKey_, currentPath_, name).Kind) {
        case api::ValueKind::String: return rdString;
        case api::ValueKind::ExpandString: return rdExpandString;
        case api::ValueKind::Integer: return rdInteger;
        case api::ValueKind::Binary: return rdBinary;
        // Missing values and kinds without a case here both end up as rdUnknown; ValueExists tells
        // them apart.
        default: return rdUnknown;
    }
}

std::int32_t TRegistry::ReadInteger(const std::string& name) {
    const api::RegistryValue value = ReadValue(open_, rootKey_, currentPath_, name);
    if (value.Kind == api::ValueKind::Missing) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value.Kind != api::ValueKind::Integer) throw ERegistryException("Invalid data type for '" + name + "'");
    // The cast restores the sign: -1 is written as 0xFFFFFFFF and reads back as -1.
    return static_cast<std::int32_t>(value.Number);
}

std::string TRegistry::ReadString(const std::string& name) {
    const api::RegistryValue value = ReadValue(open_, rootKey_, currentPath_, name);
    if (value.Kind == api::ValueKind::Missing) throw ERegistryException("Failed to get data for '" + name + "'");
    // Numbers are not turned into text; an Integer or Binary value throws.
    if (value.Kind != api::ValueKind::String && value.Kind != api::ValueKind::ExpandString)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return value.Text;
}

// A closed key throws the same exception as a write the system refuses.
void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    if (!open_ || !api::RegistryWriteInteger(rootKey_, currentPath_, name, static_cast<std::uint32_t>(value)))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!open_ || !api::RegistryWriteString(rootKey_, currentPath_, name, value))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

// Failure, a closed key included, is reported as false, not thrown as in the write methods.
bool TRegistry::DeleteValue(const std::string& name) {
    return open_ && api::RegistryDeleteValue(rootKey_, currentPath_, name);
}

// An empty list can also mean that no key is open.
std::vector<std::string> TRegistry::GetValueNames() {
    if (!open_) return {};
    return api::RegistryValueNames(rootKey_, currentPath_);
}

std::vector<std::string> TRegistry::GetKeyNames() {
    if (!open_) return {};
    return api::RegistryKeyNames(rootKey_, currentPath_);
}

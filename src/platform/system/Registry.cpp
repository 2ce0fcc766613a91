// TRegistry's key paths and value kinds, the same over every store
// (RegistryStore.h).
#include "platform/system/Registry.h"

#include "platform/system/RegistryStore.h"

namespace {

namespace store = quarnet::registrystore;

std::string TrimSlashes(const std::string& path) {
    const size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos) return "";
    const size_t last = path.find_last_not_of('\\');
    return path.substr(first, last - first + 1);
}

store::Value ReadValue(bool open, HKEY root, const std::string& path, const std::string& name) {
    if (!open) return {};
    return store::Read(root, path, name);
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY key) {
    CloseKey();
    rootKey_ = key;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    // A path without a leading '\' is relative to the open key, as in the
    // class library.
    std::string path = TrimSlashes(key);
    if (open_ && !key.empty() && key.front() != '\\' && !currentPath_.empty())
        path = path.empty() ? currentPath_ : currentPath_ + "\\" + path;
    std::optional<std::string> stored = store::OpenKey(rootKey_, path, canCreate);
    if (!stored) return false;
    CloseKey();
    open_ = true;
    currentPath_ = std::move(*stored);
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    currentPath_.clear();
}

bool TRegistry::KeyExists(const std::string& key) { return store::KeyExists(rootKey_, TrimSlashes(key)); }

bool TRegistry::DeleteKey(const std::string& key) { return store::DeleteKey(rootKey_, TrimSlashes(key)); }

bool TRegistry::ValueExists(const std::string& name) {
    return ReadValue(open_, rootKey_, currentPath_, name).Kind != store::ValueKind::Missing;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
    switch (ReadValue(open_, rootKey_, currentPath_, name).Kind) {
        case store::ValueKind::String: return rdString;
        case store::ValueKind::ExpandString: return rdExpandString;
        case store::ValueKind::Integer: return rdInteger;
        case store::ValueKind::Binary: return rdBinary;
        default: return rdUnknown;
    }
}

std::int32_t TRegistry::ReadInteger(const std::string& name) {
    const store::Value value = ReadValue(open_, rootKey_, currentPath_, name);
    if (value.Kind == store::ValueKind::Missing) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value.Kind != store::ValueKind::Integer) throw ERegistryException("Invalid data type for '" + name + "'");
    // A 32-bit number value: stored unsigned values above 2^31 read back as
    // the negative numbers they are bit for bit.
    return static_cast<std::int32_t>(value.Number);
}

std::string TRegistry::ReadString(const std::string& name) {
    const store::Value value = ReadValue(open_, rootKey_, currentPath_, name);
    if (value.Kind == store::ValueKind::Missing) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value.Kind != store::ValueKind::String && value.Kind != store::ValueKind::ExpandString)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return value.Text;
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) {
    if (!open_ || !store::WriteInteger(rootKey_, currentPath_, name, static_cast<std::uint32_t>(value)))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!open_ || !store::WriteString(rootKey_, currentPath_, name, value))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name) {
    return open_ && store::DeleteValue(rootKey_, currentPath_, name);
}

std::vector<std::string> TRegistry::GetValueNames() {
    if (!open_) return {};
    return store::ValueNames(rootKey_, currentPath_);
}

std::vector<std::string> TRegistry::GetKeyNames() {
    if (!open_) return {};
    return store::KeyNames(rootKey_, currentPath_);
}

// Where TRegistry keeps its keys: the backend under the common key-path
// handling of Registry.cpp. The headless store is one JSON file
// (posix/Registry.cpp), the Windows one the system's registry
// (win32/Registry.cpp). Not for other libraries.
//
// Paths come trimmed of their outer '\' and made absolute against the open
// key; they and value names compare without regard to ASCII case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Registry.h"

namespace quarnet::registrystore {

enum class ValueKind { Missing, String, ExpandString, Integer, Binary, Other };
struct Value {
    ValueKind Kind = ValueKind::Missing;
    std::string Text;          // String, ExpandString
    std::uint32_t Number = 0;  // Integer (32 bits, as stored)
};

// The key at path as the store spells it, made first when create is set and
// it is missing; nullopt when it is not there and cannot or may not be
// made. An empty path is the root itself.
std::optional<std::string> OpenKey(HKEY root, const std::string& path, bool create);
bool KeyExists(HKEY root, const std::string& path);
// With its sub-keys; false when there was none or it cannot be removed.
bool DeleteKey(HKEY root, const std::string& path);
Value Read(HKEY root, const std::string& path, const std::string& name);
// False when the value cannot be stored.
bool WriteInteger(HKEY root, const std::string& path, const std::string& name, std::uint32_t value);
bool WriteString(HKEY root, const std::string& path, const std::string& name, const std::string& value);
bool DeleteValue(HKEY root, const std::string& path, const std::string& name);
std::vector<std::string> ValueNames(HKEY root, const std::string& path);
std::vector<std::string> KeyNames(HKEY root, const std::string& path);  // direct sub-keys

}  // namespace quarnet::registrystore

// Resources of the DLL itself: RCDATA entries (src/module/CMakeLists.txt
// makes them from resources/Resources.cmake).
#include "platform/widgets/Resources.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quarnet::detail {
namespace {

// The library this code is linked into, not the host's program.
HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &module);
    return module;
}

// The resource's identifier: "forms/FormQuarnet.json" is FORMS_FORMQUARNET_JSON.
std::string Identifier(const std::string& name) {
    std::string id;
    for (char c : name) {
        if (c >= 'a' && c <= 'z')
            id += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            id += c;
        else
            id += '_';
    }
    return id;
}

}  // namespace

bool FindBuiltInResource(const std::string& name, std::string_view& bytes) {
    const HMODULE module = ThisModule();
    HRSRC found = FindResourceA(module, Identifier(name).c_str(), RT_RCDATA);
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return false;
    const void* data = LockResource(loaded);
    if (data == nullptr) return false;
    bytes = std::string_view(static_cast<const char*>(data), SizeofResource(module, found));
    return true;
}

}  // namespace quarnet::detail

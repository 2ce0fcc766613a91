// The module's resources (form descriptions, button and folder images):
// built into the library itself, so a copied or installed library needs no
// folder beside it. Names are relative, "forms/FormQuarnet.json".
//
// QUARNET_RESOURCES names a folder that is read instead (a developer's
// changed forms, tried without a new build).
#pragma once

#include <string>
#include <string_view>

class TPicture;

namespace quarnet {

// The bytes of a resource; EReadError "Cannot find resource NAME" (or the
// file's reason, with QUARNET_RESOURCES) when there is none.
std::string ReadResource(const std::string& name);
// Loads an image resource, its kind chosen by its extension as TPicture
// does for files.
void LoadResourcePicture(TPicture& picture, const std::string& name);

namespace detail {
// The backend's own copy: compiled-in data (Linux) or the DLL's RCDATA
// (Windows; "forms/FormQuarnet.json" is the resource FORMS_FORMQUARNET_JSON). False when the library holds no such
// resource.
bool FindBuiltInResource(const std::string& name, std::string_view& bytes);
}  // namespace detail

}  // namespace quarnet

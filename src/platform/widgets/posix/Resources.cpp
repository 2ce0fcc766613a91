// Resources compiled into the library (the table EmbedResources.cmake made).
#include "platform/widgets/Resources.h"

#include "platform/widgets/EmbeddedResources.h"

namespace quarnet::detail {

bool FindBuiltInResource(const std::string& name, std::string_view& bytes) {
    for (const EmbeddedResource* r = EmbeddedResources; r->Name != nullptr; ++r) {
        if (name != r->Name) continue;
        bytes = std::string_view(reinterpret_cast<const char*>(r->Data), r->Size);
        return true;
    }
    return false;
}

}  // namespace quarnet::detail

// The table of resources compiled into the library (made at build time by
// cmake/EmbedResources.cmake); read through Resources.h.
#pragma once

#include <cstddef>

namespace quarnet::detail {
struct EmbeddedResource {
    const char* Name;  // "forms/FormQuarnet.json"; null ends the table
    const unsigned char* Data;
    std::size_t Size;
};
extern const EmbeddedResource EmbeddedResources[];
}  // namespace quarnet::detail

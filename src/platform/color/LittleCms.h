// The command line's colour management: embedded ICC profiles turned into
// sRGB with Little CMS. Not part of the module (nor of the Windows build).
#pragma once

#include <memory>

#include "platform/graphics/ColorProfile.h"

namespace quarnet {

// One for the whole program: transforms are kept per profile, so a folder
// of photos from one camera builds its transform once. Thread-safe.
std::shared_ptr<const ColorManager> MakeLittleCmsManager();

}  // namespace quarnet

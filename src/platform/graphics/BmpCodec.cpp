// Placeholder until the full reader lands: refuses every file.
#include "platform/graphics/BmpCodec.h"

#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Stream.h"

namespace quarnet {
void ReadBMP(TStream&, TBitmap&) { throw EInvalidGraphic("BMP reading is not built yet"); }
void ReadBMP(const std::uint8_t*, std::size_t, TBitmap&) { throw EInvalidGraphic("BMP reading is not built yet"); }
void WriteBMP(const TBitmap&, TStream&) { throw EInvalidGraphic("BMP writing is not built yet"); }
bool ReadBMPSize(const std::uint8_t*, std::size_t, int&, int&) { return false; }
}  // namespace quarnet

// The picture kinds this library brings along, registered when it loads.
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"

namespace {
const bool registered = [] {
    TPicture::RegisterFileFormat({"bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); }});
    TPicture::RegisterFileFormat({"jpeg", "JPEG-Grafikdatei", [] { return std::make_unique<TJPEGImage>(); }});
    TPicture::RegisterFileFormat({"jpg", "JPEG-Grafikdatei", [] { return std::make_unique<TJPEGImage>(); }});
    return true;
}();
}  // namespace

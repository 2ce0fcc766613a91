// Fuzzes the JPEG wrapper: the header size query, loading, a banded draw
// straight into the scaler, a full decode and a save. Any input either works
// or raises an exception of the class library; a picture that loads must
// agree with the size query where that answers (it refuses stray bytes
// between markers, which libjpeg skips with a warning) and write a file
// that reads back at its size.
#include <cstdint>
#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"

namespace {
// Larger pictures are only sized, so each run stays quick.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int headerWidth = 0, headerHeight = 0;
    const bool sized = quarnet::ReadJPEGSize(data, size, headerWidth, headerHeight);
    if (sized && (headerWidth <= 0 || headerHeight <= 0)) std::abort();
    if (sized && static_cast<std::uint64_t>(headerWidth) * static_cast<std::uint64_t>(headerHeight) > kMaxPixels)
        return 0;

    TJPEGImage image;
    TReadOnlyMemoryStream stream(data, size);
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        return 0;
    }
    if (image.GetEmpty()) return 0;
    const int width = image.GetWidth(), height = image.GetHeight();
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) return 0;
    if (sized && (width != headerWidth || height != headerHeight)) std::abort();

    // The first byte picks the drawing's size: shrunk, same size or enlarged,
    // so the scaler's every branch meets decoded rows.
    const unsigned pick = data[size / 2];
    const int targetWidth = 1 + static_cast<int>(pick % 7 == 0 ? width : (pick * 13) % 97);
    const int targetHeight = 1 + static_cast<int>(pick % 5 == 0 ? height : (pick * 7) % 89);
    TBitmap drawn(targetWidth, targetHeight, pf24bit);
    try {
        drawn.Canvas().StretchDraw(Rect(0, 0, targetWidth, targetHeight), image);
    } catch (const Exception&) {
        // Damaged data may fail part way; the drawing is then partial.
    }

    try {
        const TBitmap& decoded = image.Bitmap();
        if (!decoded.GetEmpty() && (decoded.GetWidth() != width || decoded.GetHeight() != height)) std::abort();
    } catch (const Exception&) {
        return 0;
    }

    TMemoryStream written;
    try {
        image.SaveToStream(written);
    } catch (const Exception&) {
        return 0;
    }
    TJPEGImage again;
    written.SetPosition(0);
    again.LoadFromStream(written);  // must not raise: it was written here or read before
    if (again.GetWidth() != width || again.GetHeight() != height) std::abort();
    return 0;
}

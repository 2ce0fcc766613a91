// Fuzzes the BMP reader: any input either decodes or raises EInvalidGraphic.
// A decoded picture must also agree with ReadBMPSize and survive a write and
// a second read unchanged, colour for colour.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keeps each run fast; the limit's own check is what gets exercised.
    quarnet::SetBmpPixelBudget(std::uint64_t{1} << 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TBitmap bitmap;
    try {
        quarnet::ReadBMP(data, size, bitmap);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (bitmap.GetEmpty()) return 0;
    int width = 0, height = 0;
    if (!quarnet::ReadBMPSize(data, size, width, height) || width != bitmap.GetWidth() || height != bitmap.GetHeight())
        std::abort();

    TMemoryStream written;
    quarnet::WriteBMP(bitmap, written);
    TBitmap again;
    quarnet::ReadBMP(written.Memory(), static_cast<std::size_t>(written.Size()), again);
    if (again.GetWidth() != width || again.GetHeight() != height) std::abort();
    std::vector<std::uint8_t> a(static_cast<std::size_t>(width) * 4), b(a.size());
    for (int y = 0; y < height; ++y) {
        quarnet::ReadRowBGRA(bitmap, y, 0, width, a.data());
        quarnet::ReadRowBGRA(again, y, 0, width, b.data());
        for (std::size_t i = 0; i < a.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) std::abort();
    }
    return 0;
}

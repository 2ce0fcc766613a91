// Fuzzes the PNG reader: any input decodes to a 24-bit bitmap of the size
// its header gives, or raises an exception of the class library.
#include <cstdint>
#include <cstdlib>

#include "StillImages.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Larger pictures are refused from their header, so each run stays quick.
    quarnet::SetStillPixelBudget(std::uint64_t{1} << 22);
    TBitmap bitmap;
    try {
        quarnet::DecodePng(data, size, bitmap);
    } catch (const Exception&) {
        if (!bitmap.GetEmpty()) std::abort();  // a failure leaves no half picture
        return 0;
    }
    if (bitmap.GetEmpty() || bitmap.GetPixelFormat() != pf24bit) std::abort();
    return 0;
}

// PNG and WebP pictures for the command line: each decodes to a 24-bit
// bitmap, transparency laid onto white, so the gallery treats it like any
// bitmap (a JPEG thumbnail). Only the command line links these decoders and
// registers them with TPicture; the module never takes such files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/Bitmap.h"

namespace quarnet {

// The most pixels a PNG or WebP picture may have; a larger one is refused
// from its header, before anything is allocated (2^28, as for JPEG).
std::uint64_t StillPixelBudget();
void SetStillPixelBudget(std::uint64_t pixels);

class TPngImage : public TBitmap {
public:
    // Raises EInvalidGraphic for a damaged file or one above the budget.
    void LoadFromStream(TStream& stream) override;
    const char* ClassName() const override { return "TPngImage"; }
};

class TWebPImage : public TBitmap {
public:
    // An animated WebP gives its first frame. Raises EInvalidGraphic for a
    // damaged file, or one above the budget.
    void LoadFromStream(TStream& stream) override;
    const char* ClassName() const override { return "TWebPImage"; }
};

// Decodes data into bitmap (pf24bit); raise as above.
void DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& bitmap);
void DecodeWebP(const std::uint8_t* data, std::size_t size, TBitmap& bitmap);

// Registers "png" and "webp" with TPicture.
void RegisterStillImages();

}  // namespace quarnet

// Colour management of decoded pictures, as an interface only: a program
// that converts embedded ICC profiles (the command line, over Little CMS)
// hands a ColorManager to the drawing; the module has none, so it needs no
// colour library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarnet {

// What a decoder's rows hold when they reach a transform.
enum class DecodedLayout {
    Gray,          // one byte a pixel
    Bgr,           // B, G, R
    Cmyk,          // C, M, Y, K, 0 = no ink
    CmykInverted,  // as Adobe writes it: 255 = no ink
};

// Turns decoded rows into sRGB pixels (B, G, R). Used from any thread.
class ColorTransform {
public:
    virtual ~ColorTransform() = default;
    // pixels of in (the transform's layout) to 3 * pixels bytes at outBgr;
    // in and outBgr never overlap.
    virtual void Convert(const std::uint8_t* in, std::uint8_t* outBgr, int pixels) const noexcept = 0;
};

class ColorManager {
public:
    virtual ~ColorManager() = default;
    // The transform from an embedded profile (icc, size bytes) for rows of
    // layout to sRGB; null when the profile cannot be read or is not one for
    // that layout's colour space: the picture is then drawn as without one.
    // Called from any thread.
    virtual std::shared_ptr<const ColorTransform> FromProfile(const std::uint8_t* icc, std::size_t size,
                                                              DecodedLayout layout) const = 0;
};

}  // namespace quarnet

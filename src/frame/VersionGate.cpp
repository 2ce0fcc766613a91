/*
 * Maps a version number to one bit of a 32-bit mask, tests that bit, and walks the mask to list
 * names.
 */
#include "frame/VersionGate.h"

#include "frame/FrameTexts.h"

namespace quarnet::frame {

namespace {
constexpr std::int32_t HighestVersion = 18;
constexpr const char* LineBreak = "\r\n";
}  // namespace

std::uint32_t VersionBit(std::int32_t osType) {
    // Checked before the shift, which is undefined for a negative count: 18 gives 1u << 17, while
    // 0 or 19 gives 0 and so is never supported.
    if (osType < 1 || osType > HighestVersion) return 0;
    return 1u << (osType - 1);
}

bool VersionSupported(std::int32_t osType, std::uint32_t supportedOS) {
    return (supportedOS & VersionBit(osType)) != 0;
}

std::string InfoText(std::uint32_t supportedOS, bool english) {
    std::string text(InfoHeading.For(english));
    text += LineBreak;
    text += LineBreak;
    for (std::size_t i = 0; i < WindowsVersionNames.size(); ++i) {
        if ((supportedOS & (1u << i)) == 0) continue;
        text += WindowsVersionNames[i];
        text += LineBreak;
    }
    return text;
}

}  // namespace quarnet::frame

#pragma once

// The Windows-version gate's arithmetic and the Info text, apart from the
// window so both can be checked on their own.

#include <cstdint>
#include <string>

namespace quarnet::frame {

// Bit of SupportedOS that stands for the host's version number: bit n-1 for
// version n in 1..18, and no bit at all for any other number.
std::uint32_t VersionBit(std::int32_t osType);

// True when the version is in the mask.
bool VersionSupported(std::int32_t osType, std::uint32_t supportedOS);

// "Valid for:" (or the German heading), two line breaks, then the name and a
// line break of every named version whose bit is set, lowest bit first.
std::string InfoText(std::uint32_t supportedOS, bool english);

}  // namespace quarnet::frame

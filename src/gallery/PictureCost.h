// What one picture costs the thumbnail maker in memory, told from its
// header before anything is decoded: an estimate on the high side, so that
// a run's memory budget holds.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/Jpeg.h"

namespace quarnet {

// A BMP, GIF, PNG or WebP file of fileSize bytes: its decoded pixels, the
// file's bytes while they are read, and for a BMP picture converted to JPEG
// the 24-bit copy and the compressed file. Reads only the first bytes of the file;
// a file it cannot read costs its size (its reader will fail).
std::uint64_t BmpOrGifCost(const std::string& fileName, std::uint64_t fileSize, bool convertBmp);

// A JPEG file whose header reads as header: the file's bytes when it is
// reduced (read whole), the coefficients a multi-scan file keeps, and a
// band of decoded rows.
std::uint64_t JpegCost(const JpegFileHeader& header, std::uint64_t fileSize, bool reduced);

}  // namespace quarnet

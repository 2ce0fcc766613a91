// The EXIF orientation of a JPEG picture: how its stored pixels are turned
// or mirrored to show it upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TBitmap;

namespace quarnet {

// The Orientation tag (1 to 8) of the Exif segment of JPEG bytes; 1 when
// there is none or it cannot be read.
int OrientationOfJpegBytes(const std::uint8_t* data, std::size_t size);
// The same for a JPEG file (only its head is read).
int OrientationOfJpegFile(const std::string& fileName);

// Orientations 5 to 8 show the picture with its sides swapped.
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Turns bitmap so that it shows as the orientation says it is seen.
void ApplyOrientation(TBitmap& bitmap, int orientation);

}  // namespace quarnet

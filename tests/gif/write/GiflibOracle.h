// giflib as an independent decoder (test-only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet::gif::test {
struct OracleFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Interlaced = false;
    int LocalColors = 0;               // entries of the local table, 0 for none
    std::vector<std::uint8_t> Pixels;  // de-interlaced, rows top to bottom
};
struct OracleImage {
    int ScreenWidth = 0, ScreenHeight = 0;
    int GlobalColors = 0;
    std::vector<OracleFrame> Frames;
};
// Decodes a whole GIF file with giflib's DGifSlurp; raises std::runtime_error
// with giflib's reason when it refuses the file.
OracleImage GiflibDecode(const std::vector<std::uint8_t>& file);
// A one-frame GIF written by giflib's EGifPutLine (global table of the
// given size, black, grey ramp).
std::vector<std::uint8_t> GiflibEncode(const std::vector<std::uint8_t>& pixels, int width, int height, int colors,
                                       bool interlaced);
}  // namespace quarnet::gif::test

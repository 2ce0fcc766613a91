// Files, temporary folders and the ImageMagick oracle for the graphics tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "support/TempFolder.h"

namespace testsupport {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool HaveConvert() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// Runs ImageMagick's convert with the arguments; true when it succeeded.
inline bool Convert(const std::string& arguments) {
    return std::system(("convert " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// A path in single quotes for the shell. Built by appending: GCC 12 warns
// falsely (-Wrestrict) on a literal put in front of a temporary string.
inline std::string Quoted(const std::string& path) {
    std::string quoted(1, '\'');
    quoted += path;
    quoted += '\'';
    return quoted;
}

// ImageMagick's own decoding of a file: R, G, B bytes, rows top first.
inline std::vector<std::uint8_t> ImageMagickRGB(const std::filesystem::path& file) {
    const auto out = file.string() + ".rgb";
    if (!Convert(Quoted(file.string()) + " -depth 8 rgb:" + Quoted(out))) return {};
    return ReadFile(out);
}

// A binary PPM of the bitmap's colours.
inline void WritePPM(const std::filesystem::path& path, const TBitmap& bitmap) {
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        quarnet::ReadRowBGRA(bitmap, y, 0, w, row.data());
        for (std::size_t i = 0; i < row.size(); i += 4) {
            bytes.push_back(row[i + 2]);
            bytes.push_back(row[i + 1]);
            bytes.push_back(row[i]);
        }
    }
    WriteFile(path, bytes);
}

// R, G, B bytes of a bitmap, rows top first (the layout ImageMagickRGB gives).
inline std::vector<std::uint8_t> RGBOf(const TBitmap& bitmap) {
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        quarnet::ReadRowBGRA(bitmap, y, 0, w, row.data());
        for (std::size_t i = 0; i < row.size(); i += 4) {
            out.push_back(row[i + 2]);
            out.push_back(row[i + 1]);
            out.push_back(row[i]);
        }
    }
    return out;
}

// A smooth picture with some detail: gradients plus a few hard edges.
inline std::unique_ptr<TBitmap> TestPicture(int w, int h, TPixelFormat format = pf24bit) {
    auto picture = std::make_unique<TBitmap>(w, h, pf24bit);
    TBitmap& b = *picture;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = x * 255 / std::max(1, w - 1), g = y * 255 / std::max(1, h - 1);
            const int bl = ((x / 8 + y / 8) % 2) ? 200 : 40;
            b.SetPixel(x, y,
                       RGB(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(bl)));
        }
    if (format != pf24bit) b.SetPixelFormat(format);
    return picture;
}

// Mean of |a - b| over two byte arrays of the same length.
inline double MeanAbsDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}
}  // namespace testsupport

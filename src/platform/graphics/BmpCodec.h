// Reading and writing BMP files.
//
// The reader takes what a Windows bitmap reader takes: BITMAPINFOHEADER and
// its V4/V5 forms, the OS/2 core header, 1, 4, 8, 16, 24 and 32 bits, RLE4
// and RLE8, bit fields, bottom-up and top-down rows. Damaged or truncated
// files raise EInvalidGraphic with a message saying what is wrong; nothing is
// read past the end of the input. RLE data that ends before its end-of-bitmap
// code is not an error: the rest of the picture stays index 0, as Windows
// leaves it.
#pragma once

#include <cstddef>
#include <cstdint>

class TBitmap;
class TStream;

namespace quarnet {
// The pixel rows of an uncompressed 24-bit BMP file in memory, where they
// are: B, G, R a pixel, as a pf24bit TBitmap holds them.
struct BmpRows {
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Top = nullptr;  // the top row
    std::ptrdiff_t Stride = 0;          // to the row below; negative for a bottom-up file
};
// True, with rows set, when data is an uncompressed 24-bit BMP file that
// ReadBMP would read; false for any other file (ReadBMP reads or rejects it).
bool ViewBMP24(const std::uint8_t* data, std::size_t size, BmpRows& rows);
// Replaces bitmap's image with the BMP file at the stream's position.
void ReadBMP(TStream& stream, TBitmap& bitmap);
void ReadBMP(const std::uint8_t* data, std::size_t size, TBitmap& bitmap);
// Writes bitmap as a BMP file (bottom-up, uncompressed): 1, 4, 8, 24 or 32
// bits, pf15bit/pf16bit as 16-bit bit fields, pfDevice/pfCustom as 32 bits.
// An empty bitmap writes nothing (and zero bytes read back as an empty one).
void WriteBMP(const TBitmap& bitmap, TStream& stream);
// Reads width and height from a BMP header without decoding the pixels; the
// file and bitmap headers are enough (height is given positive).
bool ReadBMPSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
// A side above 65,500 pixels (what a JPEG file can hold) raises
// EInvalidGraphic when the header is read, compressed or not.
// The most pixels a compressed (RLE) picture may have; larger ones raise
// EInvalidGraphic before anything is allocated. Uncompressed pictures are
// bounded by the data they carry. Default 2^28.
std::uint64_t BmpPixelBudget();
void SetBmpPixelBudget(std::uint64_t pixels);
}  // namespace quarnet

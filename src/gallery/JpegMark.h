// The comment marker that tells a JPEG file written by the BMP converter
// from any other JPEG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarnet {

// Start of the marker's text; the source picture's name follows.
inline constexpr char ConverterMarkText[] = "Malvoro 2000 - Thumbnails: converted from ";

// jpeg (a whole JPEG file) with a COM segment naming source inserted after
// the SOI and JFIF segments. Raises EInvalidGraphic when jpeg does not start
// like a JPEG file.
std::vector<std::uint8_t> AddConverterMark(const std::vector<std::uint8_t>& jpeg, const std::string& source);

// True when the bytes of a JPEG file carry the converter's comment before
// their first scan.
bool HasConverterMark(const std::uint8_t* data, std::size_t size);

// True when the file fileName can be read and carries the mark.
bool FileHasConverterMark(const std::string& fileName);

}  // namespace quarnet

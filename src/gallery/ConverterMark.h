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
// the SOI and JFIF segments. The comment also records the size of the file
// it makes and a digest of that file without the comment, so a later run
// can tell the file from an edited one (an editor keeps the comment).
// Raises EInvalidGraphic when jpeg does not start like a JPEG file.
std::vector<std::uint8_t> AddConverterMark(const std::vector<std::uint8_t>& jpeg, const std::string& source);

// What a JPEG file is to the converter: not its own, its own exactly as it
// wrote it, or its own changed since (or marked without a record to tell).
enum class ConverterFile { Foreign, Unchanged, Changed };
ConverterFile ConverterFileState(const std::uint8_t* data, std::size_t size);
// The same for the file fileName (a file that cannot be read is Foreign).
ConverterFile FileConverterState(const std::string& fileName);

// True when the bytes of a JPEG file carry the converter's comment before
// their first scan.
bool HasConverterMark(const std::uint8_t* data, std::size_t size);

// True when the file fileName can be read and carries the mark.
bool FileHasConverterMark(const std::string& fileName);

}  // namespace quarnet

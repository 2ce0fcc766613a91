#pragma once

// Texts of the gallery window, each English/German pair in one place.

#include <string_view>

#include "platform/TextPair.h"

namespace quarnet::gallerywindow {

inline constexpr TextPair CaptionDoThumbs{"create Thumbnails", "Thumbnails erzeugen"};
inline constexpr TextPair CaptionIncludeBMP{"include BMPs", "BMP mit einschließen"};
inline constexpr TextPair CaptionConvert2JPEG{"BMP to JPEG", "BMP in JPEG umwandeln"};

// Design caption of the window; the OK action puts it back after a run.
inline constexpr std::string_view WindowCaption = "Thumbnails";

// Start texts of the edits, equal to the settings' defaults.
inline constexpr std::string_view StartThumbDir = "Thumb";
inline constexpr std::string_view StartThumbPrefix = "t_";
inline constexpr std::string_view StartImagesHTML = "images.htm";
inline constexpr std::string_view StartMaxThumbSize = "300";

}  // namespace quarnet::gallerywindow

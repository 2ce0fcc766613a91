// GallerySettings: the one set of gallery settings of the loaded module.
//
// The values hold their defaults from load on and are never stored; the
// window's edits write them and the run reads them at each use.
#pragma once

#include <cstdint>
#include <string>

namespace quarnet {

// The system's "ANSI code page" for page text. UTF-8 is the locale's
// encoding here; Windows-1252 writes pages byte for byte as the Windows
// build would.
enum class CodePage { Utf8, Windows1252 };

// The page's code page by default: the system's own (Windows-1252 for the
// Windows build in a western language, UTF-8 on Linux).
CodePage DefaultPageCodePage();

}  // namespace quarnet

struct TGallerySettings {
    std::string ThumbDir = "Thumb";
    std::string ThumbPrefix = "t_";
    std::string ImagesHTML = "images.htm";
    std::int32_t MaxThumbSize = 300;
    std::string TemplatePath;
    const std::string HeaderTemplate = "htest.htm";
    const std::string FooterTemplate = "ftest.htm";
    static constexpr std::int32_t CopyBufferSize = 8192;
    // Encoding of the page text.
    quarnet::CodePage PageCodePage = quarnet::DefaultPageCodePage();

    // Puts every changeable setting back to its default.
    void RestoreDefaults();
};

extern TGallerySettings GallerySettings;

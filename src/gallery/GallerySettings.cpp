/*
 * Defines the shared settings object, whose page encoding comes from the system code page.
 */
#include "gallery/GallerySettings.h"

#include "platform/system/CodePage.h"

quarnet::CodePage quarnet::DefaultPageCodePage() {
    return SystemCodePage() == CodePageWindows1252 ? CodePage::Windows1252 : CodePage::Utf8;
}

TGallerySettings GallerySettings;

void TGallerySettings::RestoreDefaults() {
    // Const members rule out whole-object assignment, so a new changeable setting needs its own
    // copy line.
    const TGallerySettings defaults;
    ThumbDir = defaults.ThumbDir;
    ThumbPrefix = defaults.ThumbPrefix;
    ImagesHTML = defaults.ImagesHTML;
    MaxThumbSize = defaults.MaxThumbSize;
    TemplatePath = defaults.TemplatePath;
    PageCodePage = defaults.PageCodePage;
}

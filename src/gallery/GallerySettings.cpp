#include "gallery/GallerySettings.h"

TGallerySettings GallerySettings;

void TGallerySettings::RestoreDefaults() {
    const TGallerySettings defaults;
    ThumbDir = defaults.ThumbDir;
    ThumbPrefix = defaults.ThumbPrefix;
    ImagesHTML = defaults.ImagesHTML;
    MaxThumbSize = defaults.MaxThumbSize;
    TemplatePath = defaults.TemplatePath;
    PageCodePage = defaults.PageCodePage;
}

// The command line's page: a document head that declares the page's
// encoding, the folder by its own name, and the maker's line with an
// address only when one is set. The module's page has none of this.
#pragma once

#include <string>
#include <vector>

#include "gallery/GallerySettings.h"

namespace quarnet {

// The last part of folder ("/home/ann/Trip" gives "Trip"); the folder
// itself when it has no last part (the root).
std::string FolderNameOf(const std::string& folder);

// The lines that open the page: doctype, <html>, a head with the encoding,
// title (HTML text in the page's encoding) and viewport, and <body>; in the
// page's encoding.
std::vector<std::string> DocumentHeadLines(const std::string& titleHtml, CodePage page, bool english);

// True when the header template at path opens a document of its own (it
// starts with a doctype or <html>, after blanks and comments): its head is
// then the page's, and the page writes none.
bool TemplateOpensDocument(const std::string& path);

// The maker's line of the foot; with an address, a link to it.
std::string MakerLine(const std::string& address);

}  // namespace quarnet

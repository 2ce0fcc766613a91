// The grid page (`quarnet gallery --page grid`): a page of thumbnails that
// reflows with the window's width, and a viewer in the page itself (a small
// inline script, nothing fetched) that opens a picture on a click and steps
// with the arrow keys or a swipe. The run calls these where it writes the
// table page's head, rows and foot; the document's head and the templates
// are the table page's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gallery/Gallery.h"
#include "gallery/GallerySettings.h"

struct TImgInfo;

namespace quarnet {

class TextFile;

// The albums of a tree beside this page: the parent's page (a link
// target; empty at the top) and each sub-album's folder, whose page is
// IndexName inside it.
struct GridAlbums {
    std::string ParentPage;
    std::vector<std::string> SubAlbums;
    std::string IndexName;
};

// The style, the heading, how many pictures and when, the album links,
// and the grid's start; pictures counts the rows that follow. Written
// where the table page has its head, after the document's head and the
// header template.
void WriteGridHead(TextFile& file, CodePage page, bool english, const std::string& heading, int pictures,
                   const LocalDateTime& now, const GridAlbums& albums);
// One picture: its thumbnail linked to it, its name, pixel size and bytes.
void WriteGridItem(TextFile& file, CodePage page, bool english, const std::string& name, std::int64_t size,
                   const TImgInfo& info);
// The grid's end, the viewer, the maker's line (HTML, as the table page
// has it) and the viewer's script; the footer template follows.
void WriteGridFoot(TextFile& file, CodePage page, bool english, const std::string& makerLine);

}  // namespace quarnet

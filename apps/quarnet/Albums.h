// The albums of a tree of folders: every folder below the top that holds
// pictures, itself or further down, in the order a reader walks them.
#pragma once

#include <string>
#include <vector>

namespace quarnet::cli {

struct Album {
    std::string Folder;                  // full path
    std::string Name;                    // relative to the top ("" for the top itself)
    bool HasParent = false;              // the folder above is an album too
    std::vector<std::string> SubAlbums;  // names of the sub-folders that are albums
};

// The top first, then each sub-album after its parent, sub-folders in the
// order of the file list (alphabetical without regard to case). Left out:
// hidden folders, the thumbnail folder of each album (thumbDir, relative to
// the album, or an absolute path), linked folders (outside the tree: not
// the user's to write into; inside: an album by their own name already),
// and a folder met a second time (a mount in the tree).
// The top is an album even without pictures. exact: only the module's
// kinds of picture count.
std::vector<Album> FindAlbums(const std::string& top, const std::string& thumbDir, bool exact);

}  // namespace quarnet::cli

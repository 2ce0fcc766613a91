#include "Albums.h"

#include <algorithm>
#include <set>
#include <utility>

#include "gallery/PictureList.h"
#include "platform/AsciiCase.h"
#include "platform/files/FileIO.h"

namespace quarnet::cli {
namespace {

struct Walk {
    std::string ThumbDir;
    bool Extras = true;
    std::set<files::FileIdentity> Seen;
    std::vector<Album> Albums;

    // Adds the album of folder and those below it; false when neither it
    // nor anything below holds a picture (nothing is added then).
    bool Visit(const std::string& folder, const std::string& name, bool top) {
        const std::size_t at = Albums.size();
        Albums.push_back(Album{folder, name, !top, {}});
        std::vector<std::string> folders;
        bool pictures = false;
        const files::FolderListing listing = files::ListFolder(folder);
        if (listing.Error == 0) {
            // The thumbnail folder of this album, by what it is.
            const std::string thumbPath = ThumbDir.front() == '/' ? ThumbDir : folder + "/" + ThumbDir;
            const files::Facts thumbs = files::FactsOf(thumbPath);
            for (const files::FolderEntry& entry : listing.Entries) {
                if (entry.Kind == files::EntryKind::Regular) {
                    pictures = pictures || RoadOf(entry.Name, Extras) != PictureRoad::None;
                    continue;
                }
                if (entry.Kind != files::EntryKind::Folder) continue;
                if (thumbs.Present && entry.Identity == thumbs.Identity) continue;
                // A linked folder is left out: one outside the tree is not
                // the user's to write into, one inside is an album already
                // by its own name.
                if (entry.IsLink) continue;
                folders.push_back(entry.Name);
            }
        }
        std::sort(folders.begin(), folders.end(), CaselessNameLess);
        std::vector<std::string> subAlbums;
        for (const std::string& sub : folders) {
            const std::string path = folder + "/" + sub;
            const files::Facts facts = files::FactsOf(path);
            if (!facts.Present || !Seen.insert(facts.Identity).second) continue;
            if (Visit(path, name.empty() ? sub : name + "/" + sub, false)) subAlbums.push_back(sub);
        }
        if (!pictures && subAlbums.empty() && !top) {
            Albums.resize(at);
            return false;
        }
        Albums[at].SubAlbums = std::move(subAlbums);
        return true;
    }
};

}  // namespace

std::vector<Album> FindAlbums(const std::string& top, const std::string& thumbDir, bool exact) {
    Walk walk;
    walk.Extras = !exact;
    walk.ThumbDir = thumbDir;
    if (const files::Facts facts = files::FactsOf(top); facts.Present) walk.Seen.insert(facts.Identity);
    walk.Visit(top, "", true);
    return std::move(walk.Albums);
}

}  // namespace quarnet::cli

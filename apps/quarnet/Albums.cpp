#include "Albums.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "gallery/PictureList.h"
#include "platform/AsciiCase.h"

namespace quarnet::cli {
namespace {

using Identity = std::pair<dev_t, ino_t>;

struct Walk {
    std::string ThumbDir;
    bool Extras = true;
    std::set<Identity> Seen;
    std::vector<Album> Albums;

    // Adds the album of folder and those below it; false when neither it
    // nor anything below holds a picture (nothing is added then).
    bool Visit(const std::string& folder, const std::string& name, bool top) {
        const std::size_t at = Albums.size();
        Albums.push_back(Album{folder, name, !top, {}});
        std::vector<std::string> folders;
        bool pictures = false;
        if (DIR* dir = ::opendir(folder.c_str())) {
            // The thumbnail folder of this album, by what it is.
            struct stat thumbs {};
            const std::string thumbPath = ThumbDir.front() == '/' ? ThumbDir : folder + "/" + ThumbDir;
            const bool hasThumbs = ::stat(thumbPath.c_str(), &thumbs) == 0;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string entryName = entry->d_name;
                if (entryName.empty() || entryName[0] == '.') continue;
                const std::string path = folder + "/" + entryName;
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0) continue;
                if (S_ISREG(st.st_mode)) {
                    pictures = pictures || RoadOf(entryName, Extras) != PictureRoad::None;
                    continue;
                }
                if (!S_ISDIR(st.st_mode)) continue;
                if (hasThumbs && st.st_dev == thumbs.st_dev && st.st_ino == thumbs.st_ino) continue;
                // A linked folder is left out: one outside the tree is not
                // the user's to write into, one inside is an album already
                // by its own name.
                struct stat own {};
                if (::lstat(path.c_str(), &own) != 0 || S_ISLNK(own.st_mode)) continue;
                folders.push_back(entryName);
            }
            ::closedir(dir);
        }
        std::sort(folders.begin(), folders.end(), CaselessNameLess);
        std::vector<std::string> subAlbums;
        for (const std::string& sub : folders) {
            const std::string path = folder + "/" + sub;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || !Seen.insert({st.st_dev, st.st_ino}).second) continue;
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
    struct stat st {};
    if (::stat(top.c_str(), &st) == 0) walk.Seen.insert({st.st_dev, st.st_ino});
    walk.Visit(top, "", true);
    return std::move(walk.Albums);
}

}  // namespace quarnet::cli

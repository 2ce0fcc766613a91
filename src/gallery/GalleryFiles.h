// What a gallery run reads and writes, by the file layer's rules: pictures
// only as regular files inside the picture folder, outputs only inside it
// and never more open than their picture, and the run's warning lines.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/files/Files.h"

struct TGallerySettings;

namespace quarnet {

// A listed picture the run does not read (a link leading out of the
// folder, a pipe, a device): it gets no row, and a warning names it.
class EPictureSkipped : public Exception {
    using Exception::Exception;
};

// Raises EPictureSkipped unless name (relative to the current directory,
// the picture folder) is a regular file there, or a link to one that stays
// inside the folder.
void RefuseUnsafeSource(const std::string& name);

// The rules of every file a run writes: inside the picture folder (the
// current directory), never written through a link or into a device, and,
// given the picture it is made from, no more open than that picture.
files::ReplaceRules OutputRules(const std::string& source = {});

// Told each warning line of a run (a picture or a template skipped, a
// thumbnail given a name of its own, a converted file left as it is);
// empty, the default: silent, as the window is. Called from the run's
// worker threads too.
std::function<void(const std::string&)>& RunWarningHook();
void RunWarning(const std::string& message);

}  // namespace quarnet

namespace quarnet {

// Names of a run's outputs where the naming rule gives one name to two
// listed pictures (photo.bmp and the user's photo.jpg share t_photo.jpg,
// a.BMP and a.bmp convert to a.jpg): the first in list order keeps the
// rule's name, the next gets "-2" (then "-3", ...) before the extension, and
// a warning says so. A converted copy of a listed BMP picture keeps sharing
// its thumbnail, as it shows the same picture. When thumbnails land in the
// picture folder itself, the listed files that are thumbnails of other
// listed pictures are the run's own and are not taken as pictures.
class RunNames {
public:
    // The names the settings give every listed picture.
    RunNames(const std::vector<std::string>& pictures, bool convert, const TGallerySettings& settings);

    // 0 for the rule's name, else the number put before the extension.
    int ThumbSuffix(const std::string& picture) const;
    int ConversionSuffix(const std::string& picture) const;
    bool IsOwnThumbnail(const std::string& name) const { return own_.count(name) != 0; }

private:
    std::map<std::string, int> thumbs_;
    std::map<std::string, int> conversions_;
    std::set<std::string> own_;
};

// file with "-number" put before the extension of its last part (none for
// 0); a part that is all extension (".bmp") gets it in front, so a name
// whose extension is changed afterwards keeps the number.
std::string WithSuffix(const std::string& file, int number);

}  // namespace quarnet

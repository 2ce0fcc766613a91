// Which files of the folder's list a run takes as pictures.
//
// The module takes every .bmp, .gif and .jpg file. The command line (a view
// with extras) also leaves out the JPEG file that the converter wrote for a
// BMP picture still listed, so a second run lists the same pictures as the
// first, and counts the files it leaves out by kind for its summary.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarnet {

class GalleryView;

// True for a name whose extension the module makes pictures of.
bool IsPictureName(const std::string& name);

// How the thumbnail maker treats a picture. Without extras only .bmp, .gif
// and .jpg have a road; with them, .jpeg, .jpe and .jfif are JPEG pictures, and
// any other extension a reader is registered for (PNG, WebP: the command
// line's) is a still picture: copied when small, else a JPEG thumbnail.
enum class PictureRoad { None, Bmp, Gif, Jpeg, Still };
PictureRoad RoadOf(const std::string& name, bool extras);

class PictureList {
public:
    // Reads the view's list once when it has extras (the names are relative
    // to the current directory, the picture folder); otherwise nothing.
    // ownFiles are names that are the run's own (the page, the templates):
    // never counted as skipped.
    explicit PictureList(GalleryView& view, const std::set<std::string>& ownFiles = {});

    // True when name gets a row.
    bool Takes(const std::string& name) const;
    // Pictures that get rows, as the list stood when made.
    int Count() const { return count_; }

    // A file left out, and what it is.
    struct Skipped {
        std::string Name;
        std::string Kind;  // "TIFF", "PNG", ... or empty: not a picture
    };
    // Files left out that are neither pictures nor the run's own files (with
    // extras only).
    const std::vector<Skipped>& SkippedFiles() const { return skipped_; }

private:
    bool extras_ = false;
    std::set<std::string> converterCopies_;
    std::vector<Skipped> skipped_;
    int count_ = 0;
};

// The kind of picture a file of this extension holds, by its usual name
// ("TIFF", "HEIF", ...); empty when it names no picture format.
std::string PictureKindOf(const std::string& name);

}  // namespace quarnet

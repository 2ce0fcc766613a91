// WriteGuard: what a gallery run must never write onto.
//
// A run writes thumbnails, byte copies, converted JPEG files and its page,
// all by names formed from settings the user typed. None of them may land
// on a picture the run lists, a template it reads or the page it writes.
// Files are compared as the file system sees them (FileIdentity), so hard
// links, symbolic links, ".." and letter case cannot hide one file behind
// another name.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "platform/Exceptions.h"
#include "platform/files/Files.h"

namespace quarnet {

class GalleryView;
struct RunInputs;

// A run refused before it wrote anything, because its settings would make
// it write onto the user's own files. The message is in the run's language.
class EGalleryRefused : public Exception {
    using Exception::Exception;
};

// Safe to share between threads that make thumbnails at once.
class WriteGuard {
public:
    // Protects every .bmp, .gif and .jpg file that view lists now (names
    // relative to the current directory).
    void ProtectListedPictures(GalleryView& view);
    // Protects one picture by its listed name.
    void ProtectPicture(const std::string& name);
    // Protects a file read or written by the run (a template, the page),
    // when it exists.
    void ProtectFile(const std::string& path);
    // The listed picture name was written anew by the run (the converter's
    // own JPEG file): it is protected under the identity it has now, and
    // the old one, free for the system to give to a new file, is dropped.
    void PictureReplaced(const std::string& name);

    // The listed picture that path reaches, or empty. A path that reaches
    // the picture listed as ownName itself does not count.
    std::string PictureAt(const std::string& path, const std::string& ownName = {}) const;
    // True when path reaches a protected template or page.
    bool IsProtectedFile(const std::string& path) const;

    // Raises EFCreateError "Error 2", as a copy does when its target cannot
    // be created, when target reaches a protected file. ownName: the one
    // listed picture that target may be (the converter refreshing the JPEG
    // file it wrote before).
    void CheckTarget(const std::string& target, const std::string& ownName = {}) const;

private:
    mutable std::shared_mutex lock_;
    std::multimap<files::FileIdentity, std::string> pictures_;
    std::set<files::FileIdentity> files_;
};

// Raises EGalleryRefused when the run's thumbnail folder is empty
// (thumbnails would go to the root of the file system).
void RefuseEmptyThumbDir(const RunInputs& run);

// The checks made before a run writes anything (the current directory is
// the picture folder): the page must not be a listed picture or a template,
// and with thumbnails on, the thumbnail folder and prefix must not name the
// pictures themselves. Raises EGalleryRefused, in the run's language.
void RefuseUnsafeSettings(const WriteGuard& guard, const std::string& indexPath, const std::string& headerTemplate,
                          const std::string& footerTemplate, bool doThumbs, const RunInputs& run);

}  // namespace quarnet

#include "gallery/FolderView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gallery/Thumb.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"

namespace quarnet {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool CaselessLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names that differ only in case: a fixed order all the same
}

}  // namespace

std::vector<std::string> ListPictureFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        const int error = errno;
        throw EInOutError("Cannot list " + folder + ": " + std::strerror(error), error);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), CaselessLess);
    return names;
}

FolderView::FolderView() = default;
FolderView::~FolderView() = default;

std::unique_ptr<GalleryView> FolderView::WorkerView() {
    auto worker = std::make_unique<FolderView>();
    worker->DoThumbs = DoThumbs;
    worker->Convert2JPEG = Convert2JPEG;
    worker->FastJpeg = FastJpeg;
    worker->Additions = Additions;
    return worker;
}

void FolderView::ListFolder(const std::string& folder) { files_ = ListPictureFolder(folder); }

void FolderView::PreviewClear() {
    width_ = height_ = 0;
    picture_.Clear();
}

void FolderView::PreviewLoadFromFile(const std::string& fileName) {
    PreviewClear();
    // The window's own road: the reader picked by extension, whose failure
    // the thumbnail maker swallows.
    picture_.LoadFromFile(fileName);
    if (ExtensionOf(fileName) != ".jpg" && ExtensionOf(fileName) != ".jpeg") ++decodes_;
    width_ = picture_.Width();
    height_ = picture_.Height();
}

const TBitmap& FolderView::PreviewBitmap() { return picture_.Bitmap(); }

}  // namespace quarnet

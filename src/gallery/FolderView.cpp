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

// Reads up to limit bytes from the start of fileName.
std::vector<std::uint8_t> ReadHead(const std::string& fileName, std::size_t limit) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        limit = std::min<std::size_t>(limit, static_cast<std::size_t>(st.st_size));
    std::vector<std::uint8_t> bytes(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

std::uint16_t LittleEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Logical screen size of a GIF file, also behind a 4-byte prefix.
bool ReadGIFSize(const std::vector<std::uint8_t>& head, int& width, int& height) {
    for (std::size_t offset : {std::size_t{0}, std::size_t{4}}) {
        if (head.size() >= offset + 10 && std::memcmp(head.data() + offset, "GIF", 3) == 0) {
            width = LittleEndian16(head.data() + offset + 6);
            height = LittleEndian16(head.data() + offset + 8);
            return true;
        }
    }
    return false;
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

void ReadPictureSize(const std::string& fileName, int& width, int& height) {
    const std::string ext = ExtensionOf(fileName);
    bool ok = false;
    if (ext == ".bmp") {
        const auto head = ReadHead(fileName, 256);
        ok = ReadBMPSize(head.data(), head.size(), width, height);
    } else if (ext == ".jpg" || ext == ".jpeg") {
        // The frame header follows whatever metadata comes first; most files
        // have it within the first 64 KiB.
        auto head = ReadHead(fileName, 64 * 1024);
        ok = ReadJPEGSize(head.data(), head.size(), width, height);
        if (!ok && head.size() == 64 * 1024) {
            head = ReadHead(fileName, static_cast<std::size_t>(1) << 40);
            ok = ReadJPEGSize(head.data(), head.size(), width, height);
        }
    } else if (ext == ".gif" && TPicture::FindFileFormat("gif") != nullptr) {
        ok = ReadGIFSize(ReadHead(fileName, 16), width, height);
    } else {
        throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
    }
    if (!ok) throw EInvalidGraphic("Cannot read the picture size of " + fileName);
}

FolderView::FolderView() = default;
FolderView::~FolderView() = default;

void FolderView::ListFolder(const std::string& folder) { files_ = ListPictureFolder(folder); }

void FolderView::PreviewClear() {
    width_ = height_ = 0;
    bitmap_.reset();
}

void FolderView::PreviewLoadFromFile(const std::string& fileName) {
    PreviewClear();
    int width = 0, height = 0;
    if (ExtensionOf(fileName) == ".bmp") {
        // The bitmap reader checks the whole file, as the window's preview
        // would; its pixels are kept for the converter and the thumbnail.
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->LoadFromFile(fileName);
        ++decodes_;
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
        bitmap_ = std::move(bitmap);
    } else {
        ReadPictureSize(fileName, width, height);
    }
    width_ = width;
    height_ = height;
}

const TBitmap& FolderView::PreviewBitmap() {
    if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
    return *bitmap_;
}

}  // namespace quarnet

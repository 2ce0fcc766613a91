#include "gallery/FolderView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gallery/GalleryTexts.h"
#include "gallery/PictureCost.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/Thumb.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/files/FileIO.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"

namespace quarnet {
namespace {

bool IsJpegName(const std::string& name) { return RoadOf(name, true) == PictureRoad::Jpeg; }

}  // namespace

std::vector<std::string> ListPictureFolder(const std::string& folder) {
    files::FolderListing listing = files::ListFolder(folder);
    if (listing.Error != 0)
        throw EInOutError("Cannot list " + folder + ": " + std::strerror(listing.Error), listing.Error);
    std::vector<std::string> names;
    for (files::FolderEntry& entry : listing.Entries)
        if (entry.Kind == files::EntryKind::Regular) names.push_back(std::move(entry.Name));
    std::sort(names.begin(), names.end(), CaselessNameLess);
    return names;
}

FolderView::FolderView() = default;
FolderView::~FolderView() = default;

std::unique_ptr<GalleryView> FolderView::WorkerView() {
    auto worker = std::make_unique<FolderView>();
    worker->DoThumbs = DoThumbs;
    worker->Convert2JPEG = Convert2JPEG;
    worker->FastJpeg = FastJpeg;
    worker->MaxThumbSize = MaxThumbSize;
    worker->English = English;
    worker->Additions = Additions;
    worker->Memory = Memory;
    return worker;
}

void FolderView::ListFolder(const std::string& folder) { files_ = ListPictureFolder(folder); }

void FolderView::PreviewClear() {
    width_ = height_ = 0;
    picture_.Clear();
    reservation_.Release();
    admitted_.clear();
    header_.reset();
    headerFailure_ = nullptr;
}

void FolderView::AdmitPicture(const std::string& fileName) {
    const GalleryExtras* extras = Extras();
    if (extras == nullptr && !Memory) return;
    const std::uint64_t size =
        static_cast<std::uint64_t>(std::max<std::int64_t>(files::SizeOf(RunPath(fileName)).value_or(0), 0));
    if (extras != nullptr && extras->MaxFileBytes > 0 && size > extras->MaxFileBytes) {
        constexpr std::uint64_t MB = 1 << 20;
        std::string text(gallerytexts::FileTooLarge.For(English));
        text.replace(text.find("%1"), 2, std::to_string((size + MB - 1) / MB));
        text.replace(text.find("%2"), 2, std::to_string(extras->MaxFileBytes / MB));
        throw EInvalidGraphic(text);
    }
    if (!Memory) return;
    std::uint64_t cost = 0;
    if (IsJpegName(fileName)) {
        try {
            header_ = ReadJPEGFileHeader(RunFile(fileName));
        } catch (const std::exception&) {
            headerFailure_ = std::current_exception();  // told by the load, as the window's load tells it
        }
        // An unreadable one is copied, in blocks.
        cost = header_ ? JpegCost(*header_, size, IsTooBig(header_->Width, header_->Height, MaxThumbSize)) : 0;
    } else {
        cost = BmpOrGifCost(fileName, size, Convert2JPEG);
    }
    admitted_ = fileName;
    reservation_ = Memory->Reserve(cost);
}

void FolderView::PreviewLoadFromFile(const std::string& fileName) {
    width_ = height_ = 0;
    picture_.Clear();
    // The window's own road: the reader picked by extension, whose failure
    // the thumbnail maker swallows. Of a JPEG file the header is all it
    // needs.
    if (IsJpegName(fileName)) {
        if (admitted_ != fileName) {
            header_.reset();
            headerFailure_ = nullptr;
            try {
                header_ = ReadJPEGFileHeader(RunFile(fileName));
            } catch (const std::exception&) {
                headerFailure_ = std::current_exception();
            }
        }
        if (headerFailure_) std::rethrow_exception(headerFailure_);
        width_ = header_->Width;
        height_ = header_->Height;
        return;
    }
    picture_.LoadFromFile(RunFile(fileName));
    ++decodes_;
    width_ = picture_.Width();
    height_ = picture_.Height();
}

const TBitmap& FolderView::PreviewBitmap() { return picture_.Bitmap(); }

}  // namespace quarnet

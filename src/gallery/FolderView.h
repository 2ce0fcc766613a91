// FolderView: a GalleryView for runs without a window (the command-line
// program, tests). Its file list is the folder's listing; its preview loads
// each picture exactly as the window's preview does (so a picture the window
// cannot load is measured 0 by 0 here too) and hands the loaded picture to
// the thumbnail maker, so no picture is decoded twice: of a JPEG file it
// reads the header only (the thumbnail maker reads the file when it needs
// its pixels), a BMP or GIF file is decoded once.
//
// With a memory budget it reserves what each picture will hold before it is
// loaded (the files it writes stay the same); with the command line's
// extras it refuses a file above MaxFileBytes.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gallery/GallerySettings.h"
#include "gallery/GalleryView.h"
#include "gallery/MemoryBudget.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"

class TBitmap;

namespace quarnet {

// The ordinary files of folder (no folders, no names starting with "."),
// sorted alphabetically without regard to case.
std::vector<std::string> ListPictureFolder(const std::string& folder);

class FolderView : public GalleryView {
public:
    FolderView();
    ~FolderView() override;

    // Lists folder into the file list.
    void ListFolder(const std::string& folder);
    void SetFiles(std::vector<std::string> files) { files_ = std::move(files); }
    const std::vector<std::string>& Files() const { return files_; }

    bool DoThumbs = true;
    bool Convert2JPEG = true;
    // The run's largest thumbnail side, by which a picture's cost is told,
    // and the language of the refusal of a file too large.
    std::int32_t MaxThumbSize = TGallerySettings().MaxThumbSize;
    bool English = false;

    void SetStatusText(const std::string&) override {}
    void SetBusyPointer(bool) override {}
    void ProcessPendingEvents() override {}

    void PreviewClear() override;
    void AdmitPicture(const std::string& fileName) override;
    void PreviewLoadFromFile(const std::string& fileName) override;
    int PreviewWidth() override { return width_; }
    int PreviewHeight() override { return height_; }
    const TBitmap& PreviewBitmap() override;
    void PreviewRepaint() override {}
    const TGraphic* PreviewGraphic() override { return picture_.Graphic(); }

    void SetNameLabel(const std::string&) override {}

    int FileCount() override { return static_cast<int>(files_.size()); }
    std::string FileName(int index) override { return files_.at(static_cast<std::size_t>(index)); }

    bool DoThumbsChecked() override { return DoThumbs; }
    bool Convert2JPEGChecked() override { return Convert2JPEG; }
    // Thumbnails of large JPEG pictures from a reduced decoding scale.
    bool FastJpeg = false;
    bool FastJpegThumbs() override { return FastJpeg; }
    // Pictures handled at once (1: one after the other); each worker gets a
    // plain FolderView with the same check boxes, FastJpeg, MaxThumbSize
    // and English.
    int JobCount = 1;
    int Jobs() override { return JobCount; }
    std::unique_ptr<GalleryView> WorkerView() override;
    // What all workers of the run may hold at once for their pictures,
    // shared with every worker's view; null: no bound.
    std::shared_ptr<MemoryBudget> Memory;
    // The command line's additions; none (the module's bytes) unless set.
    std::optional<GalleryExtras> Additions;
    const GalleryExtras* Extras() override { return Additions ? &*Additions : nullptr; }

    // Pictures whose pixels were decoded since the view was made (for the
    // decode-once check).
    int DecodeCount() const { return decodes_; }

private:
    std::vector<std::string> files_;
    int width_ = 0;
    int height_ = 0;
    TPicture picture_;
    MemoryBudget::Reservation reservation_;
    // The JPEG header AdmitPicture read, for the load that follows it.
    std::string admitted_;
    std::optional<JpegFileHeader> header_;
    std::exception_ptr headerFailure_;
    int decodes_ = 0;
};

}  // namespace quarnet

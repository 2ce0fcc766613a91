// GalleryView: what a gallery run needs of the window that drives it.
//
// The gallery window (TFormQuarnet) implements it over its controls; the
// command-line program implements it for a console. The run and the
// thumbnail maker call nothing else of the window.
//
// Everything is read at the moment of use and never cached by the run: the
// file list, the check boxes and the preview may change between two calls
// (the run lets pending events through after every picture, and the user may
// pick another folder or untick a box meanwhile).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TGraphic;
struct TImgInfo;

namespace quarnet {

class PictureRecords;
class ColorManager;
enum class PageStyle { Table, Grid };

// What the command line adds to a run beyond the module's behaviour. The
// window gives none (Extras() is null), and neither does `quarnet gallery
// --exact`: a run without extras writes the module's bytes. Each addition
// is a field here, read by the road it changes.
struct GalleryExtras {
    // The page's heading shows the folder's full path; otherwise its name.
    bool ShowPath = false;
    // The address in the page's maker line; empty: no address.
    std::string FooterLink;
    // Reduced JPEG, BMP, PNG and WebP thumbnails finished with Lanczos-3
    // (platform/graphics/Lanczos.h) instead of area averaging alone.
    bool SharpScaling = true;
    // Records of an earlier run: pictures still up to date are not made
    // again. Null: every picture is made.
    PictureRecords* Records = nullptr;
    // The EXIF orientation of a JPEG picture turns its thumbnail upright.
    bool Orient = false;
    // Links to other albums of a tree, put on the page: the parent's page
    // (empty at the top) and each sub-album's folder name.
    std::string ParentPage;
    std::vector<std::string> SubAlbums;
    // Reduced JPEG thumbnails with an embedded ICC profile are drawn in sRGB
    // through it; null: drawn with the file's values as they are.
    std::shared_ptr<const ColorManager> Colors;
    // The index page: the table, or a grid of thumbnails with a viewer.
    PageStyle Page = PageStyle::Table;
    // A picture file larger than this many bytes is refused; 0: no limit.
    std::uint64_t MaxFileBytes = 0;
};

// What a run asks of the records of earlier runs (the command line's
// RunState).
class PictureRecords {
public:
    virtual ~PictureRecords() = default;
    // Asked for every picture in list order before any is made, with the
    // files it writes: true, with info as the row needs it, when the
    // picture need not be made again.
    virtual bool UpToDate(const std::string& name, const std::vector<std::string>& outputs, TImgInfo& info) = 0;
    // The picture was made with these outputs; told by workers at once.
    virtual void Made(const std::string& name, const std::vector<std::string>& outputs, const TImgInfo& info) = 0;
};

class GalleryView {
public:
    virtual ~GalleryView() = default;

    // --- status and event loop (the window: Label4, screen cursor, application) ---

    // Shows text in the status line and repaints the line at once.
    virtual void SetStatusText(const std::string& text) = 0;
    // Busy pointer on (hourglass for the whole screen) or back to the default.
    virtual void SetBusyPointer(bool busy) = 0;
    // Handles whatever input and repaint requests are waiting, then returns.
    virtual void ProcessPendingEvents() = 0;

    // --- preview (the window: Image1) ---

    // Empties the preview's picture; afterwards width and height are 0.
    virtual void PreviewClear() = 0;
    // Told before fileName is loaded, right after the preview is emptied:
    // raises when the view refuses the picture (a file above the command
    // line's size limit), and may wait until what the picture will hold
    // fits the run's memory budget, held until the next PreviewClear. The
    // window admits every picture at once.
    virtual void AdmitPicture(const std::string& fileName) { (void)fileName; }
    // Loads fileName (a name relative to the current directory) into the
    // preview, the reader picked by extension: ".bmp" the bitmap reader,
    // ".jpg"/".jpeg" the JPEG reader, ".gif" the GIF reader once the codec is
    // registered. Raises on any failure (unknown extension, damaged file);
    // the preview is empty afterwards in that case. The caller swallows it.
    //
    // A view that never paints (the console) may take only the size from the
    // file's header here and decode later, in PreviewBitmap, or not at all.
    virtual void PreviewLoadFromFile(const std::string& fileName) = 0;
    // The loaded picture's size in pixels; 0 and 0 when the preview is empty.
    virtual int PreviewWidth() = 0;
    virtual int PreviewHeight() = 0;
    // The loaded picture as a bitmap. Asked only after a ".bmp" file loaded
    // with a size above 0 by 0; the reference stays valid until the next
    // PreviewClear or PreviewLoadFromFile. May raise (a lazy view decodes
    // here).
    virtual const TBitmap& PreviewBitmap() = 0;
    // Repaints the preview at once.
    virtual void PreviewRepaint() = 0;
    // The picture as loaded, for a view that lets the thumbnail maker use it
    // instead of reading the file again; null otherwise or when the preview
    // is empty. The window hands over only a JPEG picture, which drawing
    // leaves as it is on screen.
    virtual const TGraphic* PreviewGraphic() { return nullptr; }

    // --- name label (the window: Label1) ---

    // Shows the name of the picture being handled and repaints at once.
    virtual void SetNameLabel(const std::string& text) = 0;

    // --- file list (the window: FileListBox1) ---

    // Number of entries now.
    virtual int FileCount() = 0;
    // Entry at index now (a bare file name, no folder). The run asks only for
    // 0 <= index < FileCount() as answered right before.
    virtual std::string FileName(int index) = 0;

    // --- check boxes, read each time they are needed ---

    // cbDoThumbs: make thumbnails.
    virtual bool DoThumbsChecked() = 0;
    // cbConvert2JPEG: convert BMP pictures to JPEG files beside them.
    virtual bool Convert2JPEGChecked() = 0;

    // --- optional ---

    // True when a picture whose thumbnail or conversion fails gets a row as
    // an unreadable picture does and the run goes on; the window stops.
    virtual bool KeepGoing() { return false; }
    // Told of each picture that failed so while KeepGoing holds.
    virtual void PictureFailed(const std::string& name, const std::string& message) {
        (void)name;
        (void)message;
    }

    // Told after each picture's row is written; the window needs nothing
    // here, a console counts what was made.
    virtual void PictureDone(const std::string& name, const TImgInfo& info) {
        (void)name;
        (void)info;
    }
    // True when large JPEG pictures may be decoded at a reduced scale for
    // their thumbnails (libjpeg's DCT scaling): faster, slightly different
    // pixels. The window never asks for it.
    virtual bool FastJpegThumbs() { return false; }
    // --- parallel runs (the command-line program) ---
    // Pictures handled at once. 1, the window's answer: one after the other,
    // every call of the thumbnail maker going to this view.
    virtual int Jobs() { return 1; }
    // A view of its own for one worker of a parallel run: the check boxes as
    // this one's, a preview of its own, no output. Asked on the run's thread
    // before the workers start, only when Jobs() is above 1; null means the
    // run goes one picture after the other.
    virtual std::unique_ptr<GalleryView> WorkerView() { return nullptr; }

    // --- the command line's additions ---
    // Null for the module's behaviour exactly (the window, --exact).
    virtual const GalleryExtras* Extras() { return nullptr; }
};

}  // namespace quarnet

#pragma once

// TFormQuarnet: the module's only window, titled "Thumbnails". It puts the
// gallery's controls into the collection's window frame: drive box, folder
// list and file list for the picture folder, edits bound to GallerySettings,
// three check boxes, a preview with the current file's name, a status line
// and a small button that opens the finished index page. Its OK action runs
// the gallery on the chosen folder; Undo puts every setting back.
//
// It is also the window a gallery run talks to (quarnet::GalleryView).
//
// Choices made here:
//   - cbIncludeBMP is shown, starts on and is turned on by Undo, and nothing
//     reads it: BMP pictures are always handled, as the run has always done.
//   - A new window shows the settings as they are (the values the next run
//     will use), not the start texts: the settings outlive a window.
//   - A second run cannot start while one runs (from the run's own event
//     processing or from the host, in this window or in another window of
//     the module, since all runs share the settings and the current
//     directory): the OK action then does nothing.
//   - After a run that ended with an error the window returns to its idle
//     look (pointer, status line, preview, name label, OK button as before
//     the run) and the error goes on to the error report.
//   - A window asked to end while its run is under way (command 0, or the
//     host's free call) is ended as soon as the run is over, never under it.
//   - A run works on the folder it started with: picking another folder
//     meanwhile moves the lists (and, once the run is over, the current
//     directory) but not the run, which reads the file list as it was at
//     its start and gets the current directory back after every picture's
//     event processing.
//   - A run takes the settings as they were when it started: check boxes
//     ticked and edits changed meanwhile apply to the next run.
//   - After a run OK is as it was before (the version gate may have locked
//     it: the host's apply call runs the gallery on a locked window too).

#include <cstdint>
#include <string>
#include <vector>

#include "frame/MainVexelU.h"
#include "gallery/GalleryView.h"

class TLabel;
class TDriveComboBox;
class TPanel;
class TDirectoryListBox;
class TSplitter;
class TFileListBox;
class TEdit;
class TUpDown;
class TSpeedButton;
class TImage;
class TCheckBox;

class TFormQuarnet : public TfrmVexelTemplate, public quarnet::GalleryView {
public:
    explicit TFormQuarnet(TComponent* owner);
    ~TFormQuarnet() override;
    std::string ClassName() const override { return "TFormQuarnet"; }

    TLabel* Label4 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TPanel* Panel2 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    TSplitter* Splitter1 = nullptr;
    TFileListBox* FileListBox1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TEdit* EditThumbDir = nullptr;
    TEdit* EditThumbPrefix = nullptr;
    TEdit* EditImagesHTML = nullptr;
    TEdit* EditMaxThumbSize = nullptr;
    TUpDown* UpDown1 = nullptr;
    TLabel* Label8 = nullptr;
    TEdit* EditTemplatePath = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TImage* Image1 = nullptr;
    TLabel* Label1 = nullptr;
    TCheckBox* cbDoThumbs = nullptr;
    TCheckBox* cbIncludeBMP = nullptr;
    TCheckBox* cbConvert2JPEG = nullptr;

    void Sprache(std::int32_t ALanguage);
    void FormCreate(TObject* Sender);
    void HotSpeedButtonOKClick(TObject* Sender);
    void HotSpeedButtonUndoClick(TObject* Sender);
    void EditThumbDirChange(TObject* Sender);
    void EditThumbPrefixChange(TObject* Sender);
    void EditImagesHTMLChange(TObject* Sender);
    void EditMaxThumbSizeChange(TObject* Sender);
    void EditTemplatePathChange(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void SpeedButton1Click(TObject* Sender);
    void DirectoryListBox1Change(TObject* Sender);

    // True while a gallery run of this window is under way.
    bool GalleryRunning() const { return running_; }
    // True while any window of the module runs the gallery.
    static bool AnyGalleryRunning();

    // GalleryView.
    void SetStatusText(const std::string& text) override;
    void SetBusyPointer(bool busy) override;
    void ProcessPendingEvents() override;
    void PreviewClear() override;
    void PreviewLoadFromFile(const std::string& fileName) override;
    int PreviewWidth() override;
    int PreviewHeight() override;
    const TBitmap& PreviewBitmap() override;
    void PreviewRepaint() override;
    const TGraphic* PreviewGraphic() override;
    void SetNameLabel(const std::string& text) override;
    int FileCount() override;
    std::string FileName(int index) override;
    bool DoThumbsChecked() override;
    bool Convert2JPEGChecked() override;

private:
    void BindParts();
    void ShowCurrentSettings();
    void RestoreIdleLookAfterError(bool okEnabledBefore);
    void ForgetRunInputs();
    // The look of a run under way, and the inputs it takes as it starts.
    void ShowRunning();
    void TakeRunInputs();
    void ShowIdleAfterRun(bool okEnabledBefore);

    // The busy state of one run, set while it lasts and put back however it
    // ends.
    class RunScope;

    bool running_ = false;
    // The run's folder and its files as listed when the run started.
    std::string runFolder_;
    std::vector<std::string> runFiles_;
    // The check boxes as the run found them.
    bool runDoThumbs_ = true;
    bool runConvert2JPEG_ = true;
};

namespace quarnet {
// The class library's integer conversion: optional sign and decimal digits,
// within 32 bits; anything else raises EConvertError
// "'TEXT' is not a valid integer value".
std::int32_t StrToInt(const std::string& text);
}  // namespace quarnet

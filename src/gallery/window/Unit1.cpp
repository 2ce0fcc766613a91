#include "gallery/window/Unit1.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include "gallery/Gallery.h"
#include "gallery/GallerySettings.h"
#include "gallery/RunFolder.h"
#include "gallery/window/GalleryWindowTexts.h"
#include "module/state/ModuleState.h"
#include "platform/Exceptions.h"
#include "platform/files/FileIO.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Stream.h"
#include "platform/system/Application.h"
#include "platform/system/Screen.h"
#include "platform/system/Shell.h"
#include "platform/widgets/FileCtrl.h"
#include "platform/widgets/StdCtrls.h"

using namespace quarnet::gallerywindow;
using quarnet::frame::FindPart;
using quarnet::frame::Reported;

namespace {

constexpr const char* WindowLayout = "FormQuarnet.json";

// Runs under way in any window: the settings and the current directory
// belong to the module, so a run nested in another one's event processing
// would write into the page the first one has open.
int runsUnderWay = 0;

// Edits changed while a run is under way: the run keeps the settings it
// started with, the next one gets these.
struct DeferredSettings {
    std::optional<std::string> ThumbDir, ThumbPrefix, ImagesHTML, TemplatePath;
    std::optional<std::int32_t> MaxThumbSize;
};
DeferredSettings deferred;

template <typename T>
void StoreSetting(T TGallerySettings::*setting, std::optional<T> DeferredSettings::*later, T value) {
    if (runsUnderWay > 0)
        deferred.*later = std::move(value);
    else
        GallerySettings.*setting = std::move(value);
}

void ApplyDeferredSettings() {
    if (deferred.ThumbDir) GallerySettings.ThumbDir = *deferred.ThumbDir;
    if (deferred.ThumbPrefix) GallerySettings.ThumbPrefix = *deferred.ThumbPrefix;
    if (deferred.ImagesHTML) GallerySettings.ImagesHTML = *deferred.ImagesHTML;
    if (deferred.TemplatePath) GallerySettings.TemplatePath = *deferred.TemplatePath;
    if (deferred.MaxThumbSize) GallerySettings.MaxThumbSize = *deferred.MaxThumbSize;
    deferred = {};
}

bool RegularFileExists(const std::string& path) {
    return quarnet::files::FactsOf(path).Kind == quarnet::files::EntryKind::Regular;
}

}  // namespace

namespace quarnet {

std::int32_t StrToInt(const std::string& text) {
    const auto fail = [&]() { return EConvertError("'" + text + "' is not a valid integer value"); };
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size()) throw fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw fail();
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) throw fail();
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) throw fail();
    return static_cast<std::int32_t>(value);
}

}  // namespace quarnet

TFormQuarnet::TFormQuarnet(TComponent* owner) : TfrmVexelTemplate(owner, DerivedCreation{}) {
    ApplyLayout(WindowLayout, true);
    BindParts();
    ShowCurrentSettings();
    RunCreationHandler([this] { FormCreate(this); });
}

TFormQuarnet::~TFormQuarnet() {
    // Our own members go first; no message may reach them meanwhile.
    DetachWindow();
}

void TFormQuarnet::BindParts() {
    Label4 = FindPart<TLabel>(*this, "Label4");
    DriveComboBox1 = FindPart<TDriveComboBox>(*this, "DriveComboBox1");
    Panel2 = FindPart<TPanel>(*this, "Panel2");
    DirectoryListBox1 = FindPart<TDirectoryListBox>(*this, "DirectoryListBox1");
    Splitter1 = FindPart<TSplitter>(*this, "Splitter1");
    FileListBox1 = FindPart<TFileListBox>(*this, "FileListBox1");
    Label2 = FindPart<TLabel>(*this, "Label2");
    Label3 = FindPart<TLabel>(*this, "Label3");
    Label6 = FindPart<TLabel>(*this, "Label6");
    Label7 = FindPart<TLabel>(*this, "Label7");
    EditThumbDir = FindPart<TEdit>(*this, "EditThumbDir");
    EditThumbPrefix = FindPart<TEdit>(*this, "EditThumbPrefix");
    EditImagesHTML = FindPart<TEdit>(*this, "EditImagesHTML");
    EditMaxThumbSize = FindPart<TEdit>(*this, "EditMaxThumbSize");
    UpDown1 = FindPart<TUpDown>(*this, "UpDown1");
    Label8 = FindPart<TLabel>(*this, "Label8");
    EditTemplatePath = FindPart<TEdit>(*this, "EditTemplatePath");
    SpeedButton1 = FindPart<TSpeedButton>(*this, "SpeedButton1");
    Image1 = FindPart<TImage>(*this, "Image1");
    Label1 = FindPart<TLabel>(*this, "Label1");
    cbDoThumbs = FindPart<TCheckBox>(*this, "cbDoThumbs");
    cbIncludeBMP = FindPart<TCheckBox>(*this, "cbIncludeBMP");
    cbConvert2JPEG = FindPart<TCheckBox>(*this, "cbConvert2JPEG");

    // The derived window's OK and Undo replace the frame's, which they call.
    HotSpeedButtonOK->OnClick = Reported([this](TObject* s) { HotSpeedButtonOKClick(s); });
    HotSpeedButtonUndo->OnClick = Reported([this](TObject* s) { HotSpeedButtonUndoClick(s); });
    EditThumbDir->OnChange = Reported([this](TObject* s) { EditThumbDirChange(s); });
    EditThumbPrefix->OnChange = Reported([this](TObject* s) { EditThumbPrefixChange(s); });
    EditImagesHTML->OnChange = Reported([this](TObject* s) { EditImagesHTMLChange(s); });
    EditMaxThumbSize->OnChange = Reported([this](TObject* s) { EditMaxThumbSizeChange(s); });
    EditTemplatePath->OnChange = Reported([this](TObject* s) { EditTemplatePathChange(s); });
    SpeedButton1->OnClick = Reported([this](TObject* s) { SpeedButton1Click(s); });
    DirectoryListBox1->OnChange = Reported([this](TObject* s) { DirectoryListBox1Change(s); });
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

void TFormQuarnet::ShowCurrentSettings() {
    // The settings outlive the window; a new window shows what the next run
    // will use. The up-down first, since it writes its position into the edit.
    const std::int32_t size = GallerySettings.MaxThumbSize;
    if (size >= UpDown1->Min() && size <= UpDown1->Max()) UpDown1->SetPosition(size);
    EditThumbDir->SetText(GallerySettings.ThumbDir);
    EditThumbPrefix->SetText(GallerySettings.ThumbPrefix);
    EditImagesHTML->SetText(GallerySettings.ImagesHTML);
    EditMaxThumbSize->SetText(std::to_string(size));
    EditTemplatePath->SetText(GallerySettings.TemplatePath);
}

void TFormQuarnet::FormCreate(TObject* Sender) {
    Image1->SetVisible(false);
    TfrmVexelTemplate::FormCreate(Sender);
    if (OSSupported) HotSpeedButtonOK->SetEnabled(true);
}

void TFormQuarnet::Sprache(std::int32_t ALanguage) {
    TfrmVexelTemplate::Sprache(ALanguage);
    const bool english = quarnet::IsEnglish();
    cbDoThumbs->SetCaption(std::string(CaptionDoThumbs.For(english)));
    cbIncludeBMP->SetCaption(std::string(CaptionIncludeBMP.For(english)));
    cbConvert2JPEG->SetCaption(std::string(CaptionConvert2JPEG.For(english)));
}

bool TFormQuarnet::AnyGalleryRunning() { return runsUnderWay > 0; }

// The window's and the module's count of runs under way; when the run
// ends, the edits deferred meanwhile apply once no run is left. The run
// reaches its files by its folder's path, so a folder picked meanwhile
// (which moves the current directory) does not disturb it.
class TFormQuarnet::RunScope {
public:
    explicit RunScope(TFormQuarnet& form) : form_(form) {
        form_.running_ = true;
        ++runsUnderWay;
    }
    ~RunScope() {
        form_.running_ = false;
        if (--runsUnderWay == 0) ApplyDeferredSettings();
        form_.ForgetRunInputs();
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    TFormQuarnet& form_;
};

void TFormQuarnet::HotSpeedButtonOKClick(TObject* Sender) {
    // One run at a time: a click let through by the run's own event
    // processing, or the host's apply call, cannot start a second one.
    if (running_ || AnyGalleryRunning()) return;
    const bool okEnabledBefore = HotSpeedButtonOK->Enabled();
    // A window asked to end during the run goes when the scope closes.
    BusyScope busy(*this);
    RunScope run(*this);
    try {
        ShowRunning();
        TakeRunInputs();
        // One picture after another: each file is read into the memory the
        // last one let go of.
        const RecycledFileBytes recycled;
        // The module's own settings, read at each use as the edits leave
        // them (a run's edits wait for its end), in the host's language.
        MakeGallery(runFolder_, *this, quarnet::RunInputs{GallerySettings, quarnet::IsEnglish()});
        ForgetRunInputs();
        TfrmVexelTemplate::HotSpeedButtonOKClick(Sender);
        ShowIdleAfterRun(okEnabledBefore);
    } catch (...) {
        RestoreIdleLookAfterError(okEnabledBefore);
        throw;
    }
}

void TFormQuarnet::ShowRunning() {
    Image1->SetVisible(true);
    SetCursor(crHourGlass);
    HotSpeedButtonOK->SetEnabled(false);
    Label4->SetVisible(true);
}

void TFormQuarnet::TakeRunInputs() {
    runFolder_ = DirectoryListBox1->Directory();
    runFiles_ = FileListBox1->Items().Lines();
    runDoThumbs_ = cbDoThumbs->Checked();
    runConvert2JPEG_ = cbConvert2JPEG->Checked();
}

void TFormQuarnet::ShowIdleAfterRun(bool okEnabledBefore) {
    SetCursor(crDefault);
    Label4->SetVisible(false);
    Image1->SetVisible(false);
    // As the gate left it: a locked window stays locked after the host's
    // apply call.
    HotSpeedButtonOK->SetEnabled(okEnabledBefore);
    Label1->SetCaption("");
    SpeedButton1->SetEnabled(true);
    SetCaption(std::string(WindowCaption));
}

void TFormQuarnet::ForgetRunInputs() {
    runFolder_.clear();
    runFiles_.clear();
}

void TFormQuarnet::RestoreIdleLookAfterError(bool okEnabledBefore) {
    SetCursor(crDefault);
    Screen->SetCursor(crDefault);
    Label4->SetVisible(false);
    Image1->SetVisible(false);
    HotSpeedButtonOK->SetEnabled(okEnabledBefore);
    Label1->SetCaption("");
}

void TFormQuarnet::HotSpeedButtonUndoClick(TObject* Sender) {
    cbDoThumbs->SetChecked(true);
    cbIncludeBMP->SetChecked(true);
    cbConvert2JPEG->SetChecked(true);
    EditThumbDir->SetText(std::string(StartThumbDir));
    EditThumbPrefix->SetText(std::string(StartThumbPrefix));
    EditImagesHTML->SetText(std::string(StartImagesHTML));
    EditMaxThumbSize->SetText(std::string(StartMaxThumbSize));
    EditTemplatePath->SetText("");
    TfrmVexelTemplate::HotSpeedButtonUndoClick(Sender);
}

void TFormQuarnet::EditThumbDirChange(TObject* /*Sender*/) {
    StoreSetting(&TGallerySettings::ThumbDir, &DeferredSettings::ThumbDir, EditThumbDir->Text());
}

void TFormQuarnet::EditThumbPrefixChange(TObject* /*Sender*/) {
    StoreSetting(&TGallerySettings::ThumbPrefix, &DeferredSettings::ThumbPrefix, EditThumbPrefix->Text());
}

void TFormQuarnet::EditImagesHTMLChange(TObject* /*Sender*/) {
    StoreSetting(&TGallerySettings::ImagesHTML, &DeferredSettings::ImagesHTML, EditImagesHTML->Text());
}

void TFormQuarnet::EditMaxThumbSizeChange(TObject* /*Sender*/) {
    // A text that is no whole number raises and leaves the setting as it was.
    StoreSetting(&TGallerySettings::MaxThumbSize, &DeferredSettings::MaxThumbSize,
                 quarnet::StrToInt(EditMaxThumbSize->Text()));
}

void TFormQuarnet::EditTemplatePathChange(TObject* /*Sender*/) {
    StoreSetting(&TGallerySettings::TemplatePath, &DeferredSettings::TemplatePath, EditTemplatePath->Text());
}

void TFormQuarnet::FormCloseQuery(TObject* /*Sender*/, bool& /*CanClose*/) {}

void TFormQuarnet::SpeedButton1Click(TObject* /*Sender*/) {
    // A relative name: the folder list made the chosen folder the current
    // directory. The opener's result is not looked at.
    ShellExecute(Handle(), "", GallerySettings.ImagesHTML, "", "", SW_SHOW);
}

void TFormQuarnet::DirectoryListBox1Change(TObject* /*Sender*/) {
    SpeedButton1->SetEnabled(RegularFileExists(DirectoryListBox1->Directory() + "/" + GallerySettings.ImagesHTML));
}

void TFormQuarnet::SetStatusText(const std::string& text) {
    Label4->SetCaption(text);
    Label4->Repaint();
}

void TFormQuarnet::SetBusyPointer(bool busy) { Screen->SetCursor(busy ? crHourGlass : crDefault); }

void TFormQuarnet::ProcessPendingEvents() { Application->ProcessMessages(); }

void TFormQuarnet::PreviewClear() { Image1->Picture().Clear(); }

void TFormQuarnet::PreviewLoadFromFile(const std::string& fileName) {
    try {
        Image1->Picture().LoadFromFile(quarnet::RunFile(fileName));
        // The run draws a photo's thumbnail before the preview box repaints:
        // the box then scales that drawing down.
        if (auto* jpeg = dynamic_cast<TJPEGImage*>(Image1->Picture().Graphic())) jpeg->KeepLastDrawing = true;
    } catch (...) {
        Image1->Picture().Clear();
        throw;
    }
}

int TFormQuarnet::PreviewWidth() { return Image1->Picture().Width(); }

int TFormQuarnet::PreviewHeight() { return Image1->Picture().Height(); }

const TBitmap& TFormQuarnet::PreviewBitmap() { return Image1->Picture().Bitmap(); }

void TFormQuarnet::PreviewRepaint() { Image1->Repaint(); }

const TGraphic* TFormQuarnet::PreviewGraphic() {
    // A photo is decoded once: its thumbnail is drawn from the preview's
    // picture, and the preview box then scales that drawing down.
    return dynamic_cast<const TJPEGImage*>(Image1->Picture().Graphic());
}

void TFormQuarnet::SetNameLabel(const std::string& text) {
    Label1->SetCaption(text);
    Label1->Repaint();
}

int TFormQuarnet::FileCount() {
    if (running_) return static_cast<int>(runFiles_.size());
    return FileListBox1->Count();
}

std::string TFormQuarnet::FileName(int index) {
    if (running_) return runFiles_.at(static_cast<std::size_t>(index));
    return FileListBox1->Items()[index];
}

// A run reads the boxes as they were when it started.
bool TFormQuarnet::DoThumbsChecked() { return running_ ? runDoThumbs_ : cbDoThumbs->Checked(); }

bool TFormQuarnet::Convert2JPEGChecked() { return running_ ? runConvert2JPEG_ : cbConvert2JPEG->Checked(); }

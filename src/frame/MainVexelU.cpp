#include "frame/MainVexelU.h"

#include "frame/FrameTexts.h"
#include "frame/VersionGate.h"
#include "help/MalvoroHelp.h"
#include "module/state/ModuleState.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/system/Application.h"
#include "platform/system/Dialogs.h"
#include "platform/system/Registry.h"
#include "platform/system/Restart.h"
#include "platform/system/Screen.h"
#include "platform/system/Shell.h"
#include "platform/widgets/FormLoader.h"
#include "platform/widgets/ImgList.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"

using namespace quarnet::frame;

namespace {

constexpr const char* FrameLayout = "frmVexelTemplate.json";
constexpr int DesignPixelsPerInch = 96;
constexpr const char* ShutdownPrivilegeName = "SeShutdownPrivilege";
// The system's kind numbers for the two versions that need the shutdown
// privilege (Windows NT and Windows 2000).
constexpr int OSTypeNT = 10;
constexpr int OSType2000 = 11;

bool shutdownPrivilege = false;

}  // namespace

namespace quarnet::frame {

TNotifyEvent Reported(std::function<void(TObject*)> handler) {
    return [handler = std::move(handler)](TObject* sender) {
        try {
            handler(sender);
        } catch (...) {
            Application->HandleException();
        }
    };
}

bool ShutdownPrivilegeEnabled() { return shutdownPrivilege; }

std::string HelpText(std::int32_t helpNr, std::int32_t kind) {
    const char* text = GetHelpText(helpNr, kind);
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace quarnet::frame

TfrmVexelTemplate::TfrmVexelTemplate(TComponent* owner) : TForm(owner) {
    ApplyLayout(FrameLayout, true);
    BindParts();
    RunCreationHandler([this] { FormCreate(this); });
}

TfrmVexelTemplate::TfrmVexelTemplate(TComponent* owner, DerivedCreation) : TForm(owner) {
    ApplyLayout(FrameLayout, false);
    BindParts();
}

TfrmVexelTemplate::~TfrmVexelTemplate() {
    // No message may reach the frame's WndProc while the form comes apart.
    DetachWindow();
}

void TfrmVexelTemplate::ApplyLayout(const std::string& formFile, bool lastLayer) {
    quarnet::FormLoadOptions options;
    options.ScaleToScreen = lastLayer;
    quarnet::LoadFormResource(*this, "forms/" + formFile, options);
}

void TfrmVexelTemplate::RunCreationHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        Application->HandleException();
    }
}

void TfrmVexelTemplate::BindParts() {
    PopupMenu1 = FindPart<TPopupMenu>(*this, "PopupMenu1");
    Fensterwechseln1 = FindPart<TMenuItem>(*this, "Fensterwechseln1");
    ImageList1 = FindPart<TImageList>(*this, "ImageList1");
    PanelRightBorder = FindPart<TPanel>(*this, "PanelRightBorder");
    PanelLeftBorder = FindPart<TPanel>(*this, "PanelLeftBorder");
    PanelTopBorder = FindPart<TPanel>(*this, "PanelTopBorder");
    PanelBottomBorder = FindPart<TPanel>(*this, "PanelBottomBorder");
    MemoHelpD = FindPart<TMemo>(*this, "MemoHelpD");
    StaticTextTitle = FindPart<TStaticText>(*this, "StaticTextTitle");
    MemoHelpUS = FindPart<TMemo>(*this, "MemoHelpUS");
    HotSpeedButtonOK = FindPart<THotSpeedButton>(*this, "HotSpeedButtonOK");
    HotSpeedButtonUndo = FindPart<THotSpeedButton>(*this, "HotSpeedButtonUndo");
    HotSpeedButtonInfo = FindPart<THotSpeedButton>(*this, "HotSpeedButtonInfo");
    HotSpeedButtonRegistry = FindPart<THotSpeedButton>(*this, "HotSpeedButtonRegistry");

    OnShow = Reported([this](TObject* sender) { FormShow(sender); });
    Fensterwechseln1->OnClick = Reported([this](TObject* sender) { Fensterwechseln1Click(sender); });
    HotSpeedButtonOK->OnClick = Reported([this](TObject* sender) { HotSpeedButtonOKClick(sender); });
    HotSpeedButtonUndo->OnClick = Reported([this](TObject* sender) { HotSpeedButtonUndoClick(sender); });
    HotSpeedButtonInfo->OnClick = Reported([this](TObject* sender) { HotSpeedButtonInfoClick(sender); });
    HotSpeedButtonRegistry->OnClick = Reported([this](TObject* sender) { HotSpeedButtonRegistryClick(sender); });
}

void TfrmVexelTemplate::FormCreate(TObject* /*Sender*/) {
    // A BSControl value of the wrong kind raises here, so the remaining
    // steps are skipped and the window stays unlocked.
    ReadBSControl();
    CheckResolution();
    VersionGate();
    // Still the design caption: the host's caption comes after creation.
    StaticTextTitle->SetCaption(Caption());
}

void TfrmVexelTemplate::ReadBSControl() {
    TRegistry registry;
    registry.OpenKey(SettingsKey, true);
    BSControl = true;
    if (registry.ValueExists(SettingsValue)) BSControl = registry.ReadInteger(SettingsValue) != 0;
    registry.CloseKey();
}

void TfrmVexelTemplate::CheckResolution() {
    const HDC dc = GetDC(0);
    const int resolution = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(0, dc);
    if (resolution == DesignPixelsPerInch) return;
    ShowMessage(std::string(BigScreenNotice));
    // The loader enlarged the window by resolution / 96; this brings it back
    // close to its design size in pixels.
    if (resolution > 0) ScaleBy(DesignPixelsPerInch, resolution);
}

void TfrmVexelTemplate::VersionGate() {
    if (VersionSupported(OSType, SupportedOS)) {
        OSSupported = true;
        return;
    }
    if (!BSControl) {
        OSSupported = true;
        return;
    }
    LockControls();
    OSSupported = false;
}

void TfrmVexelTemplate::LockControls() {
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i))) control->SetEnabled(false);
    }
    StaticTextTitle->SetEnabled(true);
    MemoHelpD->SetEnabled(true);
    MemoHelpUS->SetEnabled(true);
    HotSpeedButtonInfo->SetEnabled(true);
    HotSpeedButtonRegistry->SetEnabled(true);
}

void TfrmVexelTemplate::FormShow(TObject* /*Sender*/) {
    StaticTextTitle->SetCaption(Caption());
    MemoHelpD->SetText(HelpText(HelpNr, MalvoroHelpGerman));
    MemoHelpUS->SetText(HelpText(HelpNr, MalvoroHelpEnglish));
}

void TfrmVexelTemplate::Sprache(std::int32_t ALanguage) {
    LanguageNr = ALanguage;
    const bool english = quarnet::IsEnglish();
    HotSpeedButtonUndo->SetHint(std::string(HintUndo.For(english)));
    HotSpeedButtonOK->SetHint(std::string(HintOK.For(english)));
    HotSpeedButtonRegistry->SetHint(std::string(HintRegistry.For(english)));
    HotSpeedButtonInfo->SetHint(std::string(HintInfo.For(english)));
    Fensterwechseln1->SetCaption(std::string(MenuChangeWindow.For(english)));
    MemoHelpD->SetVisible(!english);
    MemoHelpUS->SetVisible(english);
}

void TfrmVexelTemplate::WndProc(TMessage& Message) {
    TForm::WndProc(Message);
    if (!quarnet::IsToolsMessage(Message.Msg)) return;
    // Both parameters are read as non-negative 32-bit numbers; anything else
    // is a range error, reported by the form's error handling.
    const auto command = static_cast<std::int32_t>(Message.WParam);
    const std::int32_t value = Message.LParam;
    if (command < 0 || value < 0) throw ERangeError("Range check error");

    namespace cmd = quarnet::ToolsCommand;
    switch (command) {
        case cmd::Close: CloseOnCommand(); break;
        case cmd::Left: SetLeft(value == 0 ? 1 : value); break;
        case cmd::Top: SetTop(value == 0 ? 1 : value); break;
        case cmd::Width: SetWidth(value); break;
        case cmd::Height: SetHeight(value); break;
        case cmd::Show: ShowWindow(); break;
        default:
            // 100 is recognised and does nothing, like every other number.
            break;
    }
}

void TfrmVexelTemplate::CloseOnCommand() {
    try {
        Close();
    } catch (...) {
        ShowMessage(std::string(CloseErrorNotice));
    }
    // Deleted once this message has been handled, so nothing here touches a
    // window that is already gone.
    ReleaseWhenIdle();
}

void TfrmVexelTemplate::ReleaseWhenIdle() {
    if (Busy()) {
        releasePending_ = true;
        return;
    }
    Release();
}

void TfrmVexelTemplate::EndBusy() {
    if (busyDepth_ > 0) --busyDepth_;
    if (busyDepth_ == 0 && releasePending_) {
        releasePending_ = false;
        Release();
    }
}

void TfrmVexelTemplate::Fensterwechseln1Click(TObject* /*Sender*/) {
    if (ToolsMessage == 0) return;
    // A receiver may end this window meanwhile; it goes once the send is back.
    BusyScope busy(*this);
    SendMessage(HWND_BROADCAST, ToolsMessage, static_cast<WPARAM>(quarnet::ToolsCommand::Show), 0);
}

void TfrmVexelTemplate::HotSpeedButtonUndoClick(TObject* /*Sender*/) { DefaultsRestored = true; }

void TfrmVexelTemplate::HotSpeedButtonOKClick(TObject* /*Sender*/) {
    if (ToolsMessage == 0) return;
    BusyScope busy(*this);
    SendMessage(HWND_BROADCAST, ToolsMessage, static_cast<WPARAM>(quarnet::ToolsCommand::Applied),
                quarnet::AppliedCode());
}

void TfrmVexelTemplate::HotSpeedButtonInfoClick(TObject* /*Sender*/) {
    ShowMessage(InfoText(SupportedOS, quarnet::IsEnglish()));
}

void TfrmVexelTemplate::HotSpeedButtonRegistryClick(TObject* /*Sender*/) {
    {
        TRegistry registry;
        // A key that cannot be opened leaves none open, so the write fails
        // with the registry's error and the editor is not started.
        registry.OpenKey(RegeditKey, true);
        registry.WriteString(RegeditValue, HelpText(HelpNr, MalvoroHelpRegistryKey));
        registry.CloseKey();
    }
    // The system's registry editor (on Linux the desktop's opener shows the
    // registry file, where "LastKey" names the key). Its result is not
    // looked at.
    quarnet::OpenRegistryEditor(Handle());
}

void TfrmVexelTemplate::NeuStart() {
    if (MessageDlg(std::string(RestartQuestion), mtConfirmation, mbYes | mbNo, 0) != mrYes) return;
    bool ok;
    if (Tag() == OSTypeNT || Tag() == OSType2000)
        ok = ExitWindowsWithPrivilege(EWX_REBOOT);
    else
        ok = ExitWindowsEx(EWX_REBOOT, 0);
    if (ok)
        Close();
    else
        ShowMessage(std::string(RestartFailed));
}

bool SetTokenPrivilege(const std::string& AName, bool AEnable) {
    if (!quarnet::SameTextAscii(AName, ShutdownPrivilegeName)) return false;
    shutdownPrivilege = AEnable;
    return true;
}

bool ExitWindowsWithPrivilege(unsigned AFlags) {
    if (!SetTokenPrivilege(ShutdownPrivilegeName, true)) return false;
    const bool ok = ExitWindowsEx(AFlags, 0);
    SetTokenPrivilege(ShutdownPrivilegeName, false);
    return ok;
}

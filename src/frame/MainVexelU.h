#pragma once

// TfrmVexelTemplate: the window frame every module window of the collection
// derives from. Title, German and English help text, the four image buttons,
// coloured borders, the window-switch menu command (F12), the language
// switch, the host's commands through ToolsMessage, and the Windows-version
// gate with the Info, Registry and restart actions.
//
// Layout and parts come from the form description forms/frmVexelTemplate.json
// under resources/. A derived window uses the protected constructor, applies
// its own description on top, binds its handlers and runs its creation
// handler through RunCreationHandler, calling the frame's FormCreate in the
// middle of its own.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/widgets/Form.h"

class TPopupMenu;
class TMenuItem;
class TImageList;
class TPanel;
class TMemo;
class TStaticText;
class THotSpeedButton;

class TfrmVexelTemplate : public TForm {
public:
    // The frame on its own: layout, enlargement to the screen, FormCreate.
    explicit TfrmVexelTemplate(TComponent* owner);
    ~TfrmVexelTemplate() override;
    std::string ClassName() const override { return "TfrmVexelTemplate"; }

    // Parts, in declaration order.
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* Fensterwechseln1 = nullptr;
    TImageList* ImageList1 = nullptr;
    TPanel* PanelRightBorder = nullptr;
    TPanel* PanelLeftBorder = nullptr;
    TPanel* PanelTopBorder = nullptr;
    TPanel* PanelBottomBorder = nullptr;
    TMemo* MemoHelpD = nullptr;
    TStaticText* StaticTextTitle = nullptr;
    TMemo* MemoHelpUS = nullptr;
    THotSpeedButton* HotSpeedButtonOK = nullptr;
    THotSpeedButton* HotSpeedButtonUndo = nullptr;
    THotSpeedButton* HotSpeedButtonInfo = nullptr;
    THotSpeedButton* HotSpeedButtonRegistry = nullptr;
    // Whether the version gate may lock the window; read from the registry.
    bool BSControl = true;
    // Number of this window's texts in the help library.
    std::int32_t HelpNr = 0;

    // Language switch: 1 English, every other value German.
    void Sprache(std::int32_t ALanguage);
    // Restart of the system after the user's Yes.
    void NeuStart();
    void WndProc(TMessage& Message) override;
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void Fensterwechseln1Click(TObject* Sender);
    void HotSpeedButtonUndoClick(TObject* Sender);
    void HotSpeedButtonOKClick(TObject* Sender);
    void HotSpeedButtonRegistryClick(TObject* Sender);
    void HotSpeedButtonInfoClick(TObject* Sender);
    // Disables every control of the window except the title, the help memos
    // and the Info and Registry buttons.
    void LockControls();

    // Ends the window (deleted once the current message is handled) or,
    // while work of the window is on the stack, as soon as that work is
    // done: the window is never deleted under its own run.
    void ReleaseWhenIdle();
    bool Busy() const { return busyDepth_ > 0; }
    // True once the window has been asked to end (released or pending).
    bool Ending() const { return releasePending_ || Released(); }

protected:
    // Brackets work during which the window must stay alive even when it
    // lets pending events through.
    void BeginBusy() { ++busyDepth_; }
    void EndBusy();
    class BusyScope {
    public:
        explicit BusyScope(TfrmVexelTemplate& form) : form_(form) { form_.BeginBusy(); }
        ~BusyScope() { form_.EndBusy(); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TfrmVexelTemplate& form_;
    };

    struct DerivedCreation {};
    // Loads the frame's layout in design pixels and binds the frame's
    // handlers; the derived window finishes the creation.
    TfrmVexelTemplate(TComponent* owner, DerivedCreation);

    // Applies a description from resources/forms/. The last description of a
    // window passes lastLayer, which enlarges the whole window to the
    // screen's resolution as the class library does while it loads a form.
    void ApplyLayout(const std::string& formFile, bool lastLayer);
    // Runs a creation handler as the class library does: an error raised in
    // it goes to the application's standard error report and the window
    // still exists.
    void RunCreationHandler(const std::function<void()>& handler);

private:
    void BindParts();
    void ReadBSControl();
    void CheckResolution();
    void VersionGate();
    void CloseOnCommand();

    int busyDepth_ = 0;
    bool releasePending_ = false;
};

// The shutdown privilege of the process, as far as this platform has one:
// there are no access tokens here, so the frame keeps the privilege's state
// itself and only "SeShutdownPrivilege" is known. Returns false for any
// other name (its identifier cannot be looked up).
bool SetTokenPrivilege(const std::string& AName, bool AEnable);
// ExitWindowsEx with the shutdown privilege enabled around the call.
bool ExitWindowsWithPrivilege(unsigned AFlags);

namespace quarnet::frame {
// The named part of a form, of its kind; EReadError when the form
// description lacks it.
template <typename T>
T* FindPart(TForm& form, const char* name) {
    T* part = dynamic_cast<T*>(form.FindComponent(name));
    if (part == nullptr) throw EReadError(std::string("Form description lacks ") + name);
    return part;
}
// Wraps an event handler raised by the user: an error in it reaches the
// application's standard error report, as the class library's message loop
// reports it, instead of the code that raised the event.
TNotifyEvent Reported(std::function<void(TObject*)> handler);
// Whether the shutdown privilege is enabled now (for tests and hosts).
bool ShutdownPrivilegeEnabled();
// The registry keys the frame uses.
inline constexpr const char* SettingsKey = "SOFTWARE\\PendrelTools\\Malvoro 2000";
inline constexpr const char* SettingsValue = "BSControl";
inline constexpr const char* RegeditKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";
inline constexpr const char* RegeditValue = "LastKey";
// Help text of a kind for a help number, copied; a null answer is empty.
std::string HelpText(std::int32_t helpNr, std::int32_t kind);
}  // namespace quarnet::frame

#include "module/ModuleWindow.h"

#include "gallery/window/Unit1.h"
#include "module/state/ModuleState.h"
#include "platform/system/Application.h"
#include "platform/system/DeveloperNote.h"

namespace quarnet::module {

namespace {
// FormQuarnet, kept as the window's handle: a window that ended itself
// (command 0) is simply not found any more.
HWND formQuarnet = 0;
}  // namespace

TFormQuarnet* CurrentWindow() {
    auto* form = dynamic_cast<TFormQuarnet*>(TForm::FindForm(formQuarnet));
    if (form == nullptr || form->Ending()) return nullptr;
    return form;
}

std::int32_t Nr() { return AppliedCode(); }

std::int32_t Changed() { return 0; }

std::int32_t SaveChanges() {
    TFormQuarnet* form = CurrentWindow();
    if (form == nullptr) return 0;
    // The host's apply call cannot start a second run while one is under
    // way, in this window or in an earlier one the host still has open.
    if (TFormQuarnet::AnyGalleryRunning()) return 0;
    try {
        form->HotSpeedButtonOKClick(form);
    } catch (...) {
        // The window is back to its idle look; the error is shown there and
        // the host learns of it through the result.
        Application->HandleException();
        return 0;
    }
    return 1;
}

std::int32_t Free() {
    TFormQuarnet* form = CurrentWindow();
    formQuarnet = 0;
    if (form == nullptr) return 1;
    try {
        // Never under the window's own work (a run, a broadcast of its own):
        // then it goes as soon as that work is done.
        // Free, not delete: an error while the window is destroyed reaches
        // the host only as the result, never as a box.
        if (form->Busy())
            form->ReleaseWhenIdle();
        else
            form->Free();
    } catch (...) {
        return 0;
    }
    return 1;
}

std::int32_t Create(const CreateArguments& arguments) {
    try {
        // One window per load: a second create ends the first (as ModulFree
        // would), so no window is left that no export reaches.
        if (Free() == 0) quarnet::DeveloperNote("ModulCreate: the earlier window failed to end");
        LanguageNr = arguments.Language;
        OSType = arguments.OSType;
        SupportedOS = arguments.SupportedOS;
        auto* form = new TFormQuarnet(nullptr);
        formQuarnet = form->Handle();
        form->SetCaption(arguments.Caption);
        form->SetLeft(arguments.Left);
        form->SetTop(arguments.Top);
        form->SetWidth(arguments.Width);
        form->SetHeight(arguments.Height);
        form->SetTag(arguments.OSType);
        form->SetHint(arguments.Hint);
        form->HelpNr = arguments.HelpNr;
        form->Show();
        form->Sprache(LanguageNr);
    } catch (const std::exception& error) {
        // No message to the user; what was done stays done. The reason is
        // left where a developer looks.
        quarnet::DeveloperNote(std::string("ModulCreate failed: ") + error.what());
    } catch (...) {
        quarnet::DeveloperNote("ModulCreate failed: unknown error");
    }
    return 0;
}

}  // namespace quarnet::module

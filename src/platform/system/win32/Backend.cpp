// The small pieces of the Windows backend that have no file of their own.
#include <cstdlib>
#include <cstring>

#include "platform/system/CodePage.h"
#include "platform/system/DeveloperNote.h"
#include "platform/system/Dialogs.h"
#include "platform/system/SystemInternal.h"
#include "platform/system/win32/Api.h"

namespace quarnet {

void DeveloperNote(const std::string& text) { win32::DebugOutput("Quarnet: " + text + "\n"); }

unsigned SystemCodePage() { return win32::AnsiCodePage(); }
std::string SystemTextToUtf8(std::string_view text) {
    return win32::ConvertCodePage(text, win32::AnsiCodePage(), CodePageUtf8);
}
std::string Utf8ToSystemText(std::string_view utf8) {
    return win32::ConvertCodePage(utf8, CodePageUtf8, win32::AnsiCodePage());
}

namespace detail {

bool PumpSystemMessages() { return win32::PumpMessages(); }

int SystemMessageBox(const MessageBoxRequest& request) {
    // Nobody could press a button in an automated run under Wine.
    if (const char* boxes = std::getenv("QUARNET_BOXES"); boxes != nullptr && std::strcmp(boxes, "console") == 0)
        return ConsoleMessageBox(request);
    unsigned icon = 0;
    switch (request.Kind) {
        case BoxKind::Information: icon = MB_ICONINFORMATION; break;
        case BoxKind::Warning: icon = MB_ICONWARNING; break;
        case BoxKind::Error: icon = MB_ICONERROR; break;
        case BoxKind::Question: icon = MB_ICONQUESTION; break;
        case BoxKind::Plain: break;
    }
    // A box without an owner is modal to the whole thread, as the class
    // library's boxes are: no window of the module (or the host) takes a
    // click meanwhile, so nothing starts again under an open box.
    constexpr unsigned TaskModal = 0x2000;  // MB_TASKMODAL
    const unsigned modality = request.Owner == 0 ? TaskModal : 0;
    return win32::ShowMessageBox(request.Owner, request.Text, request.Caption, request.Buttons | icon | modality);
}

}  // namespace detail
}  // namespace quarnet

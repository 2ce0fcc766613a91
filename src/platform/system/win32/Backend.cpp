// The small pieces of the Windows backend that have no file of their own.
#include <cstdlib>
#include <cstring>

#include "platform/system/Dialogs.h"
#include "platform/system/DeveloperNote.h"
#include "platform/system/SystemInternal.h"
#include "platform/system/win32/Api.h"

namespace quarnet {

void DeveloperNote(const std::string& text) { win32::DebugOutput("Quarnet: " + text + "\n"); }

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
    return win32::ShowMessageBox(request.Owner, request.Text, request.Caption, request.Buttons | icon);
}

}  // namespace detail
}  // namespace quarnet

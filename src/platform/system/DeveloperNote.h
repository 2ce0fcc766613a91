// Notes for a developer where a user sees nothing: the exports swallow their
// errors (the host must never see one), so the reason goes here instead.
// Headless and on Linux: one line "quarnet: TEXT" on stderr. Windows:
// OutputDebugStringA (a debugger, DebugView, or WINEDEBUG=+debugstr).
#pragma once

#include <string>

namespace quarnet {
void DeveloperNote(const std::string& text);
}  // namespace quarnet

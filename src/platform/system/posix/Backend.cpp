// The small pieces of the headless backend that have no file of their own.
#include <iostream>

#include "platform/system/CodePage.h"
#include "platform/system/DeveloperNote.h"
#include "platform/system/SystemInternal.h"

namespace quarnet {

void DeveloperNote(const std::string& text) { std::cerr << "quarnet: " << text << std::endl; }

// Text is the locale's, UTF-8 here, like the literals.
unsigned SystemCodePage() { return CodePageUtf8; }
std::string SystemTextToUtf8(std::string_view text) { return std::string(text); }
std::string Utf8ToSystemText(std::string_view utf8) { return std::string(utf8); }

namespace detail {
// Every message is delivered when it is sent; nothing waits in a queue.
bool PumpSystemMessages() { return true; }
// The host runs the queue itself (ProcessMessages after every command).
void WakeForDeferred() {}
int SystemMessageBox(const MessageBoxRequest& request) { return ConsoleMessageBox(request); }
}  // namespace detail

}  // namespace quarnet

// The small pieces of the headless backend that have no file of their own.
#include <iostream>

#include "platform/system/DeveloperNote.h"
#include "platform/system/SystemInternal.h"

namespace quarnet {

void DeveloperNote(const std::string& text) { std::cerr << "quarnet: " << text << std::endl; }

namespace detail {
// Every message is delivered when it is sent; nothing waits in a queue.
bool PumpSystemMessages() { return true; }
int SystemMessageBox(const MessageBoxRequest& request) { return ConsoleMessageBox(request); }
}  // namespace detail

}  // namespace quarnet

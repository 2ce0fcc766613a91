#include "module/state/ModuleState.h"

#include "platform/system/Messages.h"

namespace {

// Registered while the library initialises, before any export can be
// called. The registered range starts at 0xC000, so a failed registration
// (0) can never match a real message.
std::uint16_t RegisterToolsMessage() {
    const UINT number = RegisterWindowMessage(quarnet::ToolsMessageName);
    if (number < RegisteredMessageFirst || number > RegisteredMessageLast) return 0;
    return static_cast<std::uint16_t>(number);
}

}  // namespace

std::uint16_t ToolsMessage = RegisterToolsMessage();
std::int32_t LanguageNr = 0;
std::int32_t OSType = 0;
std::uint32_t SupportedOS = 0;
bool OSSupported = false;
bool DefaultsRestored = false;

namespace quarnet {

bool IsToolsMessage(UINT msg) { return ToolsMessage != 0 && msg == ToolsMessage; }

}  // namespace quarnet

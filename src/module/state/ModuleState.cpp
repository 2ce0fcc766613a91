#include "module/state/ModuleState.h"

std::uint16_t ToolsMessage = 0;
std::int32_t LanguageNr = 0;
std::int32_t OSType = 0;
std::uint32_t SupportedOS = 0;
bool OSSupported = false;
bool DefaultsRestored = false;

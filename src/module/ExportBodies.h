#pragma once

// The five exports' bodies, with C linkage and the C calling convention, for
// the platform's exported names to call (see ExportFunktionen.h for what
// each one does). Not exported themselves.

#include <cstdint>

extern "C" {
std::int32_t QuarnetModulNr(void);
std::int32_t QuarnetModulSaveChanges(void);
std::int32_t QuarnetModulChanged(void);
std::int32_t QuarnetModulFree(void);
std::int32_t QuarnetModulCreate(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight,
                                std::int32_t AOSType, std::int32_t ALanguage, const char* ACaption, const char* AHint,
                                std::int32_t ASupportedOS, std::int32_t AHelpNr);
}

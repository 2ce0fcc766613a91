// The exported names of Quarnet.so: plain C functions (exports.map keeps
// every other name local).
#include "module/ExportFunktionen.h"

#include "module/ExportBodies.h"

extern "C" {

std::int32_t ModulNr(void) { return QuarnetModulNr(); }
std::int32_t ModulSaveChanges(void) { return QuarnetModulSaveChanges(); }
std::int32_t ModulChanged(void) { return QuarnetModulChanged(); }
std::int32_t ModulFree(void) { return QuarnetModulFree(); }
std::int32_t ModulCreate(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth, std::int32_t AHeight,
                         std::int32_t AOSType, std::int32_t ALanguage, const char* ACaption, const char* AHint,
                         std::int32_t ASupportedOS, std::int32_t AHelpNr) {
    return QuarnetModulCreate(ALeft, ATop, AWidth, AHeight, AOSType, ALanguage, ACaption, AHint, ASupportedOS, AHelpNr);
}

}  // extern "C"

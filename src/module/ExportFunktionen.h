#pragma once

// The module's call interface: five functions with C linkage, looked up by
// name after the library is loaded with the system loader. Strings are
// zero-terminated 8-bit text; a null pointer is the empty string; the
// module reads up to the zero only and never writes them. No error ever
// leaves one of them.
//
// These declarations are Quarnet.so's. Quarnet.dll exports the same names
// at ordinals 1 to 5 (win32/Quarnet.def), and there ModulCreate takes the
// host's register convention (win32/Exports.cpp): call it from C through
// that convention, not through the declaration below.

#include <cstdint>

#if defined(QUARNET_BUILDING_MODULE)
#define QUARNET_EXPORT __attribute__((visibility("default")))
#else
#define QUARNET_EXPORT
#endif

extern "C" {
// 1 once Undo has been used in this library's life, else 2.
QUARNET_EXPORT std::int32_t ModulNr(void);
// Runs the window's OK action; 1 when it finished, 0 when there is no
// window, a run is already under way, or the run failed (its error is shown).
QUARNET_EXPORT std::int32_t ModulSaveChanges(void);
// Always 0: nothing is ever pending.
QUARNET_EXPORT std::int32_t ModulChanged(void);
// Destroys the window; 1, or 0 when destroying it failed.
QUARNET_EXPORT std::int32_t ModulFree(void);
// Creates and shows the window; always 0.
QUARNET_EXPORT std::int32_t ModulCreate(std::int32_t ALeft, std::int32_t ATop, std::int32_t AWidth,
                                        std::int32_t AHeight, std::int32_t AOSType, std::int32_t ALanguage,
                                        const char* ACaption, const char* AHint, std::int32_t ASupportedOS,
                                        std::int32_t AHelpNr);
}

// What a host resolves.
namespace quarnet::module {
using ModulNrProc = std::int32_t (*)();
using ModulSaveChangesProc = std::int32_t (*)();
using ModulChangedProc = std::int32_t (*)();
using ModulFreeProc = std::int32_t (*)();
using ModulCreateProc = std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t, const char*, const char*, std::int32_t, std::int32_t);
}  // namespace quarnet::module

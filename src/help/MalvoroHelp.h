// The help-text library: GetHelpText(HelpNr, Kind).
//
// Kinds: 2 German help text, 4 English help text, 5 the registry key the
// registry lookup shows ("HKEY_CURRENT_USER\\..."). Other kinds and unknown
// help numbers give a null pointer (the frame takes it as empty text).
// The text is zero-terminated 8-bit text (UTF-8, the locale's encoding here)
// that the library keeps for its whole life; callers copy it and never free
// it. Lines end with CR LF.
//
// Help numbers known: MalvoroHelpThumbnails, the Thumbnails window.
//
// Loaded with the system loader as libMalvoroHelp.so, or linked directly
// (target MalvoroHelp). No exception ever leaves the function.
#pragma once

#include <cstdint>

inline constexpr std::int32_t MalvoroHelpThumbnails = 40;
inline constexpr std::int32_t MalvoroHelpGerman = 2;
inline constexpr std::int32_t MalvoroHelpEnglish = 4;
inline constexpr std::int32_t MalvoroHelpRegistryKey = 5;

extern "C" const char* GetHelpText(std::int32_t HelpNr, std::int32_t Kind);

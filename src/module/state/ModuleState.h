#pragma once

// Module-wide state shared by the exports, the window frame and the gallery.
// One set per loaded library: it lives from load to unload and is not reset
// when a window comes or goes.

#include <cstdint>

// Registered number of the "PendrelTools" message; 0 means the registration
// failed, and then no message is ever taken for a command.
extern std::uint16_t ToolsMessage;
// 1 selects English, every other value German.
extern std::int32_t LanguageNr;
// The host's number for the running Windows version (1 to 18).
extern std::int32_t OSType;
// Bit n-1 set: version n supported.
extern std::uint32_t SupportedOS;
// Set by the version gate while a window is created.
extern bool OSSupported;
// Set by Undo, never cleared.
extern bool DefaultsRestored;

namespace quarnet {

// The registered message's name.
inline constexpr const char* ToolsMessageName = "PendrelTools";

// Commands carried in wParam of ToolsMessage.
namespace ToolsCommand {
inline constexpr std::int32_t Close = 0;
inline constexpr std::int32_t Left = 10;
inline constexpr std::int32_t Top = 11;
inline constexpr std::int32_t Width = 12;
inline constexpr std::int32_t Height = 13;
inline constexpr std::int32_t Recognised = 100;
inline constexpr std::int32_t Show = 200;
inline constexpr std::int32_t Applied = 9999;
}  // namespace ToolsCommand

// lParam of the Applied message and result of ModulNr.
inline std::int32_t AppliedCode() { return DefaultsRestored ? 1 : 2; }

// True for a message number that carries a host command; never true while
// the registration failed.
bool IsToolsMessage(std::uint32_t msg);

// True for English.
inline bool IsEnglish() { return LanguageNr == 1; }

}  // namespace quarnet

#pragma once

// Texts of the window frame, each English/German pair in one place.

#include <array>
#include <string_view>

#include "platform/TextPair.h"

namespace quarnet::frame {

inline constexpr TextPair HintUndo{"Restore defaults", "Setzt alles wieder auf die Standartwerte"};
inline constexpr TextPair HintOK{"Changes will be saved immediately", "Änderungen werden gespeichert"};
inline constexpr TextPair HintRegistry{"Registry Lookup", "Wert in der Registry nachschlagen"};
inline constexpr TextPair HintInfo{"Valid to ...", "Gültig für ... "};
inline constexpr TextPair MenuChangeWindow{"Change Window", "Fenster wechseln"};

// Heading of the Info text; two line breaks follow it.
inline constexpr TextPair InfoHeading{"Valid for:", "Gültig für:"};

// Names of the versions with bits 0x1 to 0x1000 of SupportedOS, in bit order.
inline constexpr std::array<std::string_view, 13> WindowsVersionNames{
    "Windows 98 Standard Edition",
    "Windows 98 Standard Edition A",
    "Windows 98 Second Edition",
    "Windows 95",
    "Windows 95 A",
    "Windows 95 B",
    "Windows 95 B OEM Service Release 2",
    "Windows 95 B OEM Service Release 2.1",
    "Windows 95 C OEM Service Release 2.5 C",
    "Windows NT",
    "Windows 2000",
    "Windows 98 ME",
    "Windows XP",
};

// The restart texts exist only in German.
inline constexpr std::string_view RestartQuestion =
    "Um diese Änderung zu aktivieren, ist ein Neustart des Systems erforderlich. Soll der Neustart jetzt durchgeführt "
    "werden ?";
inline constexpr std::string_view RestartFailed =
    "Das System läßt sich zur Zeit nicht neu starten. Bitte führen Sie später manuell einen Neustart durch";

// Shown once per window creation on a screen other than 96 dpi.
inline constexpr std::string_view BigScreenNotice = "Big";
// Shown when closing the window on command 0 raised an error.
inline constexpr std::string_view CloseErrorNotice = "e";

}  // namespace quarnet::frame

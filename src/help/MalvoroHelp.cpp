/*
 * Answers a help request by searching a constant table for the number and returning one of the
 * texts in the matching entry. The results point at string literals, so a call allocates nothing
 * and changes no state.
 */
#include "help/MalvoroHelp.h"

namespace {

// The texts live here for the whole life of the library; callers copy them.
struct HelpEntry {
    // The table below fills these fields by position, so their order must match its initialisers.
    std::int32_t HelpNr;
    const char* German;
    const char* English;
    const char* RegistryKey;
};

// The search runs over the whole array, so a new entry needs no change there. Numbers should stay
// unique, because the first match decides.
constexpr HelpEntry Entries[] = {
    {MalvoroHelpThumbnails,
     "Thumbnails macht aus einem Ordner mit Bildern (BMP, GIF, JPG) eine kleine Webgalerie.\r\n"
     "Wählen Sie Laufwerk und Ordner und drücken Sie OK. Für jedes Bild entsteht ein "
     "verkleinertes Vorschaubild im Unterordner ThumbDir mit dem Vorsatz ThumbPrefix; "
     "die Seite ImagesHTML listet alle Bilder mit Name, Größe und Vorschau.\r\n"
     "Bilder, deren Seiten beide unter MaxThumbSize Pixeln bleiben, werden unverändert "
     "übernommen. Auf Wunsch werden BMP-Bilder zusätzlich in JPEG umgewandelt.\r\n"
     "Mit dem kleinen Knopf öffnen Sie die fertige Seite. Rückgängig stellt alle "
     "Einstellungen wieder her.",
     "Thumbnails turns a folder of pictures (BMP, GIF, JPG) into a small web gallery.\r\n"
     "Choose a drive and a folder and press OK. Every picture gets a reduced preview in "
     "the sub-folder ThumbDir, named with ThumbPrefix in front; the page ImagesHTML lists "
     "all pictures with name, size and preview.\r\n"
     "Pictures whose sides both stay below MaxThumbSize pixels are taken over as they are. "
     "BMP pictures can also be converted to JPEG.\r\n"
     "The small button opens the finished page. Undo restores every setting.",
     "HKEY_CURRENT_USER\\SOFTWARE\\PendrelTools\\Malvoro 2000"},
};

}  // namespace

// C linkage keeps the name unmangled, so a loader can find it by name.
extern "C" const char* GetHelpText(std::int32_t HelpNr, std::int32_t Kind) {
    for (const auto& entry : Entries) {
        if (entry.HelpNr != HelpNr) continue;
        switch (Kind) {
            case MalvoroHelpGerman: return entry.German;
            case MalvoroHelpEnglish: return entry.English;
            case MalvoroHelpRegistryKey: return entry.RegistryKey;
            // A known number with another kind, such as 40 with 3, ends here without searching
            // further.
            default: return nullptr;
        }
    }
    return nullptr;
}

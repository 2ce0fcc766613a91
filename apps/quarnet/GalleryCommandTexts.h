// The gallery command's own messages, each English/German pair in one
// place, chosen by the run's language as the page's texts are. "%1" and
// "%2" stand for the values filled in.
#pragma once

#include "platform/TextPair.h"

namespace quarnet::cli::texts {

inline constexpr TextPair CannotUseFolder{"cannot use folder %1: %2", "Ordner %1 nicht verwendbar: %2"};
inline constexpr TextPair NotAFolder{"not a folder", "kein Ordner"};
inline constexpr TextPair CannotWriteFolder{"cannot write into folder %1: %2",
                                            "in den Ordner %1 kann nicht geschrieben werden: %2"};
inline constexpr TextPair CannotEnterFolder{"cannot enter %1: %2", "Ordner %1 nicht betretbar: %2"};
// A count and its noun, for one and for any other number.
struct CountedNoun {
    TextPair One;
    TextPair Other;
};
inline constexpr CountedNoun Pictures{{"%1 picture", "%1 Bild"}, {"%1 pictures", "%1 Bilder"}};
inline constexpr CountedNoun Thumbnails{{"%1 thumbnail", "%1 Thumbnail"}, {"%1 thumbnails", "%1 Thumbnails"}};
inline constexpr CountedNoun Conversions{{"%1 conversion", "%1 Umwandlung"}, {"%1 conversions", "%1 Umwandlungen"}};
inline constexpr CountedNoun Folders{{"%1 folder", "%1 Ordner"}, {"%1 folders", "%1 Ordner"}};
// %1 to %3: the counted pictures, thumbnails and conversions.
inline constexpr TextPair Done{"Done: %1, %2, %3; page %4; %5 s", "Fertig: %1, %2, %3; Seite %4; %5 s"};
inline constexpr TextPair SkippedOne{"skipped %1 file: %2", "%1 Datei übersprungen: %2"};
inline constexpr TextPair SkippedMany{"skipped %1 files: %2", "%1 Dateien übersprungen: %2"};
inline constexpr TextPair NotAPicture{"not a picture", "kein Bild"};
inline constexpr TextPair UpToDate{"%1 of %2 pictures up to date, not made again (--force makes them)",
                                   "%1 von %2 Bildern aktuell, nicht neu gemacht (--force macht sie neu)"};
inline constexpr TextPair Pruned{"removed %1: its picture is gone", "%1 entfernt: das Bild gibt es nicht mehr"};
inline constexpr TextPair AlbumStart{"Album %1/%2: %3", "Album %1/%2: %3"};
// %1 to %4: the counted folders, pictures, thumbnails and conversions.
inline constexpr TextPair AlbumsDone{"Albums done: %1, %2, %3, %4; %5 s", "Alben fertig: %1, %2, %3, %4; %5 s"};
inline constexpr TextPair Failed{"%1 of %2 pictures failed; their rows show 0 x 0",
                                 "%1 von %2 Bildern fehlgeschlagen; ihre Zeilen zeigen 0 x 0"};

}  // namespace quarnet::cli::texts

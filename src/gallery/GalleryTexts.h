// Texts of the gallery run and its page, each English/German pair in one
// place. Literals are UTF-8 here and converted to the page's code page when
// written.
#pragma once

#include <string_view>

#include "platform/TextPair.h"

namespace quarnet::gallerytexts {

// First line of every page.
inline constexpr std::string_view PageComment = "<!-- Malvoro 2000 - Thumbnails -->";

// Status text after creating the thumbnail folder: prefix + ThumbDir + suffix.
inline constexpr TextPair DirectoryPrefix{"Directory: ", "Zieldatei: Verzeichnis "};
inline constexpr TextPair DirectoryCreated{" created", " erzeugt"};
inline constexpr TextPair DirectoryExists{" already exists", " existiert bereits"};
inline constexpr TextPair DirectoryFailed{" cant be created", " konnte nicht angelegt werden"};

// Page head.
inline constexpr TextPair HeadFolderOpen{"<h2>Directory: ", "<h2>Verzeichnis: "};
inline constexpr std::string_view HeadFolderClose = "</h2><p>";
inline constexpr TextPair HeadCountOpen{"contains ", "enthält "};
inline constexpr TextPair HeadCountClose{" Files<p>", " Dateien<p>"};
inline constexpr TextPair HeadDate{"created from: ", "erstellt am: "};
inline constexpr std::string_view HeadTable = R"(<table border="4">)";
inline constexpr TextPair HeadColumns{"<tr><th>Filename</th><th>Size</th><th>Picture</th></tr>",
                                      "<tr><th>Dateiname</th><th>Größe</th><th>Bild</th></tr>"};

// Links to the other albums of a tree (the command line's --recursive).
inline constexpr std::string_view AlbumsOpen = R"(<p class="albums">)";
inline constexpr TextPair AlbumsParent{"Parent album", "Übergeordnetes Album"};
inline constexpr TextPair AlbumsSub{"Albums: ", "Alben: "};
inline constexpr std::string_view AlbumsApart = " | ";
inline constexpr std::string_view AlbumsClose = "</p>";

// Rows.
inline constexpr std::string_view RowStart = "<tr>";
inline constexpr std::string_view CellOpen = "  <td>";
inline constexpr std::string_view CellClose = "</td>";
inline constexpr std::string_view SizeUnit = " Bytes<br>";
inline constexpr std::string_view PixelBy = " x ";
inline constexpr std::string_view PixelUnit = " Pixel";
inline constexpr std::string_view LinkOpen = R"(<a href=")";
inline constexpr std::string_view LinkOpenEnd = R"(">)";
inline constexpr std::string_view ImageOpen = R"(<img align="top" width=")";
inline constexpr std::string_view ImageHeight = R"(" height=")";
inline constexpr std::string_view ImageSource = R"(" src=")";
inline constexpr std::string_view ImageEnd = R"(">)";
inline constexpr std::string_view LinkClose = "</a>";
inline constexpr std::string_view RowEnd = "</tr>";

// Page foot.
inline constexpr std::string_view FootTable = "</table>";
inline constexpr std::string_view FootParagraph = "<p>";
inline constexpr std::string_view FootMakerOpen = "Malvoro 2000 - Thumbnails (";
// The maker's line without an address (the command line's default).
inline constexpr std::string_view MakerName = "Malvoro 2000 - Thumbnails";
// The maker's web address; the project's own page.
inline constexpr std::string_view MakerAddress = "https://quarnet.example.org/";
inline constexpr std::string_view FootMakerClose = ")";

// Runs refused before anything is written: settings that would make the run
// write onto the user's own files. The placeholders are filled in order.
inline constexpr TextPair RefuseNoThumbDir{
    "No thumbnail folder is set: the thumbnails would be written to the root of the file system.",
    "Kein Thumbnail-Verzeichnis angegeben: die Thumbnails würden ins Wurzelverzeichnis geschrieben."};
inline constexpr TextPair RefuseThumbsOntoPictures{
    "The thumbnail folder \"%1\" with the prefix \"%2\" names the pictures themselves: "
    "their thumbnails would overwrite them.",
    "Das Thumbnail-Verzeichnis \"%1\" mit dem Präfix \"%2\" bezeichnet die Bilder selbst: "
    "ihre Thumbnails würden sie überschreiben."};
inline constexpr TextPair RefusePageIsPicture{
    "The index page \"%1\" is the picture \"%2\": the page would overwrite it.",
    "Die Indexseite \"%1\" ist das Bild \"%2\": die Seite würde es überschreiben."};
inline constexpr TextPair RefusePageIsTemplate{
    "The index page \"%1\" is the template \"%2\": the page would overwrite the template it copies.",
    "Die Indexseite \"%1\" ist die Vorlage \"%2\": die Seite würde die Vorlage überschreiben, die sie kopiert."};
inline constexpr TextPair RefuseThumbsOutside{
    "The thumbnail folder \"%1\" with the prefix \"%2\" lies outside the picture folder: "
    "thumbnails are written only inside it.",
    "Das Thumbnail-Verzeichnis \"%1\" mit dem Präfix \"%2\" liegt außerhalb des Bildordners: "
    "Thumbnails werden nur darin geschrieben."};
inline constexpr TextPair RefusePageElsewhere{
    "The index page \"%1\" must be a file name in the picture folder itself: its links work only there.",
    "Die Indexseite \"%1\" muss ein Dateiname im Bildordner selbst sein: nur dort funktionieren ihre Links."};
inline constexpr TextPair RefusePageUnusable{"The index page \"%1\" cannot be replaced: it %2.",
                                             "Die Indexseite \"%1\" kann nicht ersetzt werden: %2."};

// A picture file above the command line's size limit: %1 and %2 in MB.
inline constexpr TextPair FileTooLarge{"the file has %1 MB, more than the limit of %2 MB for one picture",
                                       "die Datei hat %1 MB, mehr als die Grenze von %2 MB für ein Bild"};

}  // namespace quarnet::gallerytexts

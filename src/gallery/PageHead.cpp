/*
 * Builds the opening and the maker's line of a page as strings, and peeks at a header template to
 * tell whether it brings a document head of its own. The functions share no state and can be
 * called in any order; only the template check touches a file.
 */
#include "gallery/PageHead.h"

#include <algorithm>
#include <cctype>

#include "gallery/GalleryTexts.h"
#include "gallery/PageText.h"
#include "gallery/RunFolder.h"
#include "platform/AsciiCase.h"
#include "platform/files/Files.h"

namespace quarnet {

std::string FolderNameOf(const std::string& folder) {
    // The loop below stops at one character, so "/" survives; its last part is then empty and
    // folder is returned unchanged.
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.find_last_of('/');
    const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    return last.empty() ? folder : last;
}

// titleHtml goes in as it stands, so the caller must have escaped and encoded it. The html and
// body elements stay open for the caller to close.
std::vector<std::string> DocumentHeadLines(const std::string& titleHtml, CodePage page, bool english) {
    const std::string charset = page == CodePage::Utf8 ? "utf-8" : "windows-1252";
    return {"<!DOCTYPE html>",
            std::string("<html lang=\"") + (english ? "en" : "de") + "\">",
            "<head>",
            "<meta charset=\"" + charset + "\">",
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
            "<title>" + titleHtml + "</title>",
            "</head>",
            "<body>"};
}

bool TemplateOpensDocument(const std::string& path) {
    // Only a regular file, never waiting at a pipe (the file layer's rule).
    files::OpenedFile in = files::OpenRegularFile(RunPath(path));
    if (!in.File.IsOpen()) return false;
    std::string start(4096, '\0');
    // Shrinks the buffer to what was read, with a failed read counting as empty, so the scan never
    // sees the zero padding.
    start.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, in.File.ReadFull(start.data(), start.size()))));
    std::size_t pos = 0;
    if (start.rfind("\xEF\xBB\xBF", 0) == 0) pos = 3;
    for (;;) {
        while (pos < start.size() && std::isspace(static_cast<unsigned char>(start[pos]))) ++pos;
        if (start.compare(pos, 4, "<!--") != 0) break;
        const auto end = start.find("-->", pos + 4);
        // A comment still open at the end of the 4096 bytes hides what follows, so the answer is
        // no.
        if (end == std::string::npos) return false;
        pos = end + 3;
    }
    std::string word;
    // Nine characters are enough for the longer of the two prefixes, "<!doctype"; lower case makes
    // the match ignore case.
    for (std::size_t i = pos; i < start.size() && i < pos + 9; ++i) word += LowerAscii(start[i]);
    return word.rfind("<!doctype", 0) == 0 || word.rfind("<html", 0) == 0;
}

std::string MakerLine(const std::string& address) {
    namespace T = gallerytexts;
    if (address.empty()) return std::string(T::MakerName);
    // An address of the user's own: escaped for the attribute and the text.
    std::string html;
    // Each source character is handled once, so the & of an entity just written is not escaped
    // again.
    for (const char c : address) {
        switch (c) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            default: html += c;
        }
    }
    return std::string(T::FootMakerOpen) + "<a href=\"" + html + "\">" + html + "</a>" + std::string(T::FootMakerClose);
}

}  // namespace quarnet

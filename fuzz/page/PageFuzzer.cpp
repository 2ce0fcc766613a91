// Fuzzes the gallery's page text: names and templates of any bytes, in both
// code pages and both languages, in a folder whose entries may be hostile.
//
// The input is a flags byte, two folder bytes, then parts split at NUL
// bytes: the header template, the footer template, then picture names. The
// flags choose what each template is: a file, a link to a file beside it, a
// pipe, or one that is never read (picked by the folder bytes: a link to
// /dev/zero, a sparse file above the size bound, a link out of the folder
// by its full path or through "..", a link to a link out, a link to a pipe,
// a folder or a dangling link, a link to itself); the run must end, take the
// first two and skip the others. The folder bytes also choose what already
// sits at the page's name: nothing, an old page, a link inside, a link out,
// a pipe, a folder, a hard link to a file outside, a dangling link out, a
// link to a template, a link to /dev/null. A run refuses those it must not
// replace and leaves them as they were; otherwise the page becomes a
// regular file of its own. Nothing outside the folder is ever read or
// changed (the outside files hold a mark that must not reach the page).
// Each name goes through PageName and PageTarget, whose output must be safe
// in HTML text and in an attribute and must give the name back; then a
// whole run writes the page in a folder of its own, which must hold the
// comment line, each template line ending in CR LF, and every picture's row.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "gallery/Gallery.h"
#include "gallery/GallerySettings.h"
#include "gallery/GalleryTexts.h"
#include "gallery/GalleryView.h"
#include "gallery/PageText.h"
#include "gallery/WriteGuard.h"

namespace {

using quarnet::CodePage;

std::string g_folder;

class NameOnlyView : public quarnet::GalleryView {
public:
    explicit NameOnlyView(std::vector<std::string> names) : names_(std::move(names)) {}
    void SetStatusText(const std::string&) override {}
    void SetBusyPointer(bool) override {}
    void ProcessPendingEvents() override {}
    void PreviewClear() override {}
    void PreviewLoadFromFile(const std::string&) override { throw std::runtime_error("no such picture"); }
    int PreviewWidth() override { return 0; }
    int PreviewHeight() override { return 0; }
    const TBitmap& PreviewBitmap() override { std::abort(); }
    void PreviewRepaint() override {}
    void SetNameLabel(const std::string&) override {}
    int FileCount() override { return static_cast<int>(names_.size()); }
    std::string FileName(int index) override { return names_.at(static_cast<std::size_t>(index)); }
    bool DoThumbsChecked() override { return false; }
    bool Convert2JPEGChecked() override { return false; }

private:
    std::vector<std::string> names_;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point of a Windows-1252 byte (0 for the five unused ones).
char32_t FromCp1252(std::uint8_t b) {
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(256, 0);
        for (char32_t cp = 0; cp < 0x2200; ++cp)
            if (const int byte = quarnet::Cp1252Byte(cp); byte >= 0) t[static_cast<std::size_t>(byte)] = cp;
        return t;
    }();
    return table[b];
}

bool IsUtf8(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = lead < 0x80             ? 1
                             : (lead & 0xE0) == 0xC0 ? 2
                             : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size()) return false;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<std::uint8_t>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < Least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Undoes the HTML text escaping and the code page: the name a browser shows.
// U+FFFD stands for a byte a Windows-1252 page could not carry.
std::string ShownName(std::string_view html, CodePage page) {
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '&') {
            const std::size_t end = html.find(';', i);
            if (end == std::string_view::npos) std::abort();
            const std::string_view entity = html.substr(i + 1, end - i - 1);
            if (entity == "amp")
                out += '&';
            else if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "quot")
                out += '"';
            else if (entity.size() > 1 && entity[0] == '#')
                AppendUtf8(out, static_cast<char32_t>(std::stoul(std::string(entity.substr(1)))));
            else
                std::abort();
            i = end + 1;
            continue;
        }
        const auto b = static_cast<std::uint8_t>(html[i]);
        if (page == CodePage::Windows1252 && b >= 0x80) {
            const char32_t cp = FromCp1252(b);
            if (cp == 0) std::abort();  // an unused byte written
            AppendUtf8(out, cp);
        } else {
            out += html[i];
        }
        ++i;
    }
    return out;
}

// What a browser asks the file system for: the attribute unescaped, %XX
// decoded, bytes of a Windows-1252 page as the characters they are.
std::string TargetBytes(std::string_view attribute, CodePage page) {
    const std::string text = ShownName(attribute, page);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) std::abort();
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) std::abort();
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

void CheckName(const std::string& name, CodePage page) {
    const std::string html = quarnet::PageName(name, page);
    for (char c : html)
        if (c == '<' || c == '>' || c == '"') std::abort();
    const std::string shown = ShownName(html, page);
    if (IsUtf8(name)) {
        if (shown != name) std::abort();
    } else if (page == CodePage::Utf8 && shown != name) {
        std::abort();  // a UTF-8 page keeps the bytes the name has
    }

    const std::string target = quarnet::PageTarget(name, page);
    for (char c : target) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b <= 0x20 || b == 0x7F || c == '"' || c == '<' || c == '>' || c == '#' || c == '?' || c == '\\' || c == ':')
            std::abort();
        if (page == CodePage::Windows1252 && b >= 0x80 && FromCp1252(b) == 0) std::abort();
    }
    // The target names the file's own bytes: percent-encoded bytes stand for
    // themselves, Windows-1252 characters for their UTF-8 form.
    if (TargetBytes(target, page) != name) std::abort();
}

// What AppendTextFile must add for a template of these bytes.
std::string AppendedLines(std::string_view source) {
    std::string out;
    std::size_t begin = 0;
    while (begin < source.size()) {
        const std::size_t end = source.find('\n', begin);
        if (end == std::string_view::npos) {
            out.append(source.substr(begin));
            out += "\r\n";
            break;
        }
        std::size_t stop = end;
        if (stop > begin && source[stop - 1] == '\r') --stop;
        out.append(source.substr(begin, stop - begin));
        out += "\r\n";
        begin = end + 1;
    }
    return out;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files beside the run's folder: what links out lead to. Their bytes start
// with OutsideMark, so a page that holds the mark read one of them.
std::string g_outside, g_outsidePage;
constexpr std::string_view OutsideMark = "\x01quarnet-outside-6b1f\x01";

// Empties the run's folder without following anything in it.
void EmptyFolder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// The run's folder and the outside files go when the fuzzer ends.
void RemoveFolder() {
    EmptyFolder();
    ::rmdir(g_folder.c_str());
    ::unlink(g_outside.c_str());
    ::unlink(g_outsidePage.c_str());
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

void Link(const std::string& to, const std::string& at) {
    if (::symlink(to.c_str(), at.c_str()) != 0) std::abort();
}

// Puts a template of these bytes at path as kind (0 to 3, see above; how a
// kind 3 is never read comes from variant); true when the run must read it.
bool PlaceTemplate(const std::string& path, const std::string& source, std::string_view bytes, int kind, int variant) {
    switch (kind) {
        case 0: WriteFile(path, bytes); return true;
        case 1:
            WriteFile(source, bytes);
            Link(BaseName(source), path);
            return true;
        case 2:
            if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
            return false;
        default: break;
    }
    switch (variant & 7) {
        case 0: Link("/dev/zero", path); break;
        case 1:
            WriteFile(path, bytes);
            // Above the bound, without writing it: a sparse file.
            if (::truncate(path.c_str(), (16 << 20) + 1 + static_cast<off_t>(bytes.size())) != 0) std::abort();
            break;
        case 2: Link(g_outside, path); break;
        case 3: Link("../" + BaseName(g_outside), path); break;
        case 4:
            // A link inside that goes on out.
            Link(g_outside, source);
            Link(BaseName(source), path);
            break;
        case 5:
            if (::mkfifo(source.c_str(), 0600) != 0) std::abort();
            Link(BaseName(source), path);
            break;
        case 6:
            if ((variant & 8) != 0) {
                if (::mkdir(path.c_str(), 0700) != 0) std::abort();
            } else {
                Link(BaseName(source) + ".missing", path);
            }
            break;
        default: Link(BaseName(path), path); break;
    }
    return false;
}

// What sits at the page's name before the run.
enum class PageState {
    None,
    OldPage,
    LinkInside,
    LinkOut,
    Pipe,
    Folder,
    HardLinkOut,
    DanglingOut,
    LinkToHeader,
    LinkToNull
};
constexpr int PageStates = 10;

void PlacePage(const std::string& path, PageState state) {
    switch (state) {
        case PageState::None: break;
        case PageState::OldPage: WriteFile(path, "an old page\r\n"); break;
        case PageState::LinkInside:
            WriteFile(g_folder + "/p.src", "an old page beside\r\n");
            Link("p.src", path);
            break;
        case PageState::LinkOut: Link(g_outsidePage, path); break;
        case PageState::Pipe:
            if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
            break;
        case PageState::Folder:
            if (::mkdir(path.c_str(), 0700) != 0) std::abort();
            break;
        case PageState::HardLinkOut:
            if (::link(g_outsidePage.c_str(), path.c_str()) != 0) std::abort();
            break;
        case PageState::DanglingOut: Link(g_outsidePage + ".missing", path); break;
        case PageState::LinkToHeader: Link(TGallerySettings().HeaderTemplate, path); break;
        case PageState::LinkToNull: Link("/dev/null", path); break;
    }
}

// True when the run must refuse to replace what sits at the page's name:
// anything that is no regular file of the folder or a link staying inside
// to one, and the template itself.
bool PageRefused(const std::string& path, PageState state) {
    switch (state) {
        case PageState::LinkOut:
        case PageState::Pipe:
        case PageState::Folder:
        case PageState::DanglingOut:
        case PageState::LinkToNull: return true;
        case PageState::LinkToHeader: {
            // The template itself, or a link that cannot be placed (a loop).
            struct stat page {
            }, header{};
            if (::stat(path.c_str(), &page) != 0) return errno == ELOOP;
            return ::stat((g_folder + "/" + TGallerySettings().HeaderTemplate).c_str(), &header) == 0 &&
                   page.st_dev == header.st_dev && page.st_ino == header.st_ino;
        }
        default: return false;
    }
}

// What a name is, a link counting as itself: its type bits.
mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

bool HasPartFiles() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(g_folder, ignored))
        if (entry.path().extension() == ".part") return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quarnet-page-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    g_folder = pattern;
    g_outside = g_folder + "-outside.htm";
    g_outsidePage = g_folder + "-outside-page.htm";
    // A run works in its folder: the caller makes it the current directory.
    if (::chdir(g_folder.c_str()) != 0) std::abort();
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t flags = data[0];
    const unsigned folderBits = data[1] | (data[2] << 8);
    const CodePage page = (flags & 1) != 0 ? CodePage::Windows1252 : CodePage::Utf8;
    const bool english = (flags & 2) != 0;

    std::vector<std::string> parts;
    const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
    for (std::size_t begin = 0;;) {
        const std::size_t end = rest.find('\0', begin);
        parts.emplace_back(rest.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    while (parts.size() < 2) parts.emplace_back();
    const std::string header = parts[0], footer = parts[1];
    // Most names get a picture extension, so the run writes their rows.
    std::vector<std::string> names, pictures;
    static constexpr const char* Extensions[] = {".gif", ".jpg", ".bmp", ""};
    for (std::size_t i = 2; i < parts.size() && names.size() < 16; ++i) {
        CheckName(parts[i], page);
        const char* extension = Extensions[parts[i].size() % 4];
        names.push_back(parts[i] + extension);
        if (*extension != '\0') pictures.push_back(names.back());
    }

    TGallerySettings settings;
    settings.PageCodePage = page;
    settings.TemplatePath = g_folder + "/";
    EmptyFolder();
    const std::string outsideBytes = std::string(OutsideMark) + header + footer;
    WriteFile(g_outside, outsideBytes);
    WriteFile(g_outsidePage, outsideBytes);
    const std::string headerPath = g_folder + "/" + settings.HeaderTemplate;
    const std::string footerPath = g_folder + "/" + settings.FooterTemplate;
    bool withHeader = (flags & 4) == 0, withFooter = (flags & 8) == 0;
    if (withHeader)
        withHeader =
            PlaceTemplate(headerPath, g_folder + "/h.src", header, (flags >> 4) & 3, static_cast<int>(folderBits >> 4));
    if (withFooter)
        withFooter =
            PlaceTemplate(footerPath, g_folder + "/f.src", footer, (flags >> 6) & 3, static_cast<int>(folderBits >> 8));
    const std::string pagePath = g_folder + "/" + settings.ImagesHTML;
    const auto state = static_cast<PageState>((folderBits & 15) % PageStates);
    PlacePage(pagePath, state);
    const bool refused = PageRefused(pagePath, state);
    const mode_t pageType = TypeOf(pagePath);
    const std::string beside = ReadFile(g_folder + "/p.src");

    NameOnlyView view(names);
    try {
        MakeGallery(g_folder, view, quarnet::RunInputs{settings, english},
                    [] { return quarnet::LocalDateTime{2026, 12, 18, 21, 0, 0}; });
        if (refused) std::abort();
    } catch (const quarnet::EGalleryRefused&) {
        if (!refused) std::abort();
    }
    // Nothing outside changed, nothing left half made, a link inside
    // replaced itself and not the file it led to.
    if (ReadFile(g_outside) != outsideBytes || ReadFile(g_outsidePage) != outsideBytes) std::abort();
    if (TypeOf(g_outsidePage + ".missing") != 0 || HasPartFiles()) std::abort();
    if (ReadFile(g_folder + "/p.src") != beside) std::abort();
    if (refused) {
        if (TypeOf(pagePath) != pageType) std::abort();
        return 0;
    }
    if (TypeOf(pagePath) != S_IFREG) std::abort();
    const std::string written = ReadFile(pagePath);
    if (written.find(OutsideMark) != std::string::npos && rest.find(OutsideMark) == std::string_view::npos)
        std::abort();

    const std::string start = quarnet::PageLiteral(quarnet::gallerytexts::PageComment, page) + "\r\n" +
                              (withHeader ? AppendedLines(header) : std::string());
    const std::string end = withFooter ? AppendedLines(footer) : std::string();
    if (written.size() < start.size() + end.size() || written.compare(0, start.size(), start) != 0 ||
        written.compare(written.size() - end.size(), end.size(), end) != 0)
        std::abort();
    const std::string body = written.substr(start.size(), written.size() - start.size() - end.size());
    for (const std::string& name : pictures)
        if (body.find(std::string(quarnet::gallerytexts::CellOpen) + quarnet::PageName(name, page)) ==
            std::string::npos)
            std::abort();
    return 0;
}

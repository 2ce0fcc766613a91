/*
 * Writes the body of a thumbnail page as HTML in three steps that must run in order: WriteGridHead
 * opens the main element and the list, WriteGridItem adds one entry per picture, and WriteGridFoot
 * closes both and appends the viewer dialog with its script. The functions share nothing but the
 * file, so the open tags are the only link between them. Text goes through Out, which converts it
 * for the page's code page, while the style and script blocks are written as they are. The script
 * finds its pictures through the data attributes of the entries and takes its unit words from
 * those of the dialog.
 */
#include "gallery/GridPage.h"

#include <cstdio>
#include <string_view>

#include "gallery/PageText.h"
#include "gallery/TextFile.h"
#include "gallery/Thumb.h"

namespace quarnet {
namespace {

// One text in both languages. The views point at string literals, so a Pair can be constexpr and
// what For returns stays valid for the whole run.
struct Pair {
    std::string_view English;
    std::string_view German;
    std::string_view For(bool english) const { return english ? English : German; }
};

// The leading space belongs to the text, because the count is written directly before it: 12 gives
// "12 pictures".
constexpr Pair Pictures{" pictures", " Bilder"};
constexpr Pair OnePicture{" picture", " Bild"};
constexpr Pair MadeOn{"made on ", "erstellt am "};
constexpr Pair ViewerLabel{"Picture viewer", "Bildbetrachter"};
constexpr Pair PreviousLabel{"Previous picture", "Vorheriges Bild"};
constexpr Pair NextLabel{"Next picture", "Nächstes Bild"};
constexpr Pair CloseLabel{"Close", "Schließen"};
constexpr Pair PixelWord{"pixels", "Pixel"};
constexpr Pair ByteWord{"bytes", "Bytes"};
constexpr Pair NoThumbnail{"no thumbnail", "kein Vorschaubild"};
constexpr Pair AlbumsLabel{"Albums", "Alben"};
constexpr Pair ParentAlbum{"Parent album", "Übergeordnetes Album"};

// Light and dark, with contrast to spare; cells of at least 10rem, two
// columns on a phone; the viewer fills the window.
constexpr std::string_view Style = R"(<style>
:root{color-scheme:light dark;--bg:#f6f6f4;--fg:#1b1b1b;--muted:#4d4d4d;--cell:#fff;--frame:#e4e4e0;--focus:#0b57d0}
@media (prefers-color-scheme:dark){:root{--bg:#141414;--fg:#ececec;--muted:#b8b8b8;--cell:#202020;--frame:#2c2c2c;--focus:#8ab4f8}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--fg);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
main,.q-foot{max-width:120rem;margin:0 auto;padding:0 1rem}
h1{font-size:1.6rem;margin:1.2rem 0 .2rem;overflow-wrap:anywhere}
.q-about{margin:0 0 1rem;color:var(--muted)}
.q-albums ul{list-style:none;margin:0 0 1rem;padding:0;display:flex;flex-wrap:wrap;gap:.5rem}
.q-albums a{display:inline-block;padding:.3rem .7rem;border:1px solid var(--frame);border-radius:1rem;background:var(--cell);color:var(--fg);text-decoration:none}
.q-grid{list-style:none;margin:0;padding:0;display:grid;gap:.75rem;grid-template-columns:repeat(auto-fill,minmax(min(10rem,calc(50% - .375rem)),1fr))}
.q-grid li{background:var(--cell);border:1px solid var(--frame);border-radius:.5rem;overflow:hidden;display:flex;flex-direction:column}
.q-grid a{position:relative;display:flex;align-items:center;justify-content:center;aspect-ratio:1;overflow:hidden;background:var(--frame);color:var(--fg)}
.q-grid img{position:absolute;inset:0;display:block;width:100%;height:100%;object-fit:contain}
.q-grid a:focus-visible,.q-viewer button:focus-visible{outline:3px solid var(--focus);outline-offset:-3px}
.q-name{padding:.35rem .55rem 0;font-size:.9rem;overflow-wrap:anywhere}
.q-size{padding:0 .55rem .4rem;font-size:.8rem;color:var(--muted)}
.q-foot{margin:1.5rem auto;color:var(--muted);font-size:.9rem}
.q-foot a{color:inherit}
.q-viewer{border:0;padding:0;margin:0;width:100vw;height:100vh;max-width:100vw;max-height:100vh;background:#000;color:#fff;touch-action:pan-y pinch-zoom;overscroll-behavior:contain}
html:has(.q-viewer[open]){overscroll-behavior-x:none}
.q-viewer::backdrop{background:#000}
.q-viewer figure{margin:0;height:100%;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:.5rem;padding:3.5rem .5rem .75rem}
.q-viewer img{max-width:100%;max-height:calc(100% - 3rem);object-fit:contain}
.q-viewer figcaption{text-align:center;font-size:.95rem;overflow-wrap:anywhere;padding:0 3.5rem}
.q-viewer button{position:absolute;border:0;border-radius:50%;width:3rem;height:3rem;background:#333;color:#fff;font-size:1.6rem;line-height:1;cursor:pointer}
.q-viewer .q-prev{left:.5rem;top:calc(50% - 1.5rem)}
.q-viewer .q-next{right:.5rem;top:calc(50% - 1.5rem)}
.q-viewer .q-close{right:.5rem;top:.5rem}
.q-viewer .q-count{position:absolute;left:.75rem;top:.9rem;font-size:.9rem;color:#ddd}
</style>)";

// Opens the picture of a clicked thumbnail; arrows, swipes and the buttons
// step, Escape (the dialog's own) closes. Texts come from the page, so the
// script is the same in both languages and code pages. Without scripts the
// links open the pictures themselves.
constexpr std::string_view Script = R"(<script>
(function () {
  "use strict";
  var viewer = document.getElementById("q-viewer");
  var links = Array.prototype.slice.call(document.querySelectorAll(".q-grid a[data-bytes]"));
  if (!viewer || typeof viewer.showModal !== "function" || links.length === 0) return;
  var picture = viewer.querySelector("img"), caption = viewer.querySelector("figcaption");
  var count = viewer.querySelector(".q-count"), lang = document.documentElement.lang, at = 0;
  function number(text) { return Number(text).toLocaleString(lang); }
  function show(index) {
    at = (index + links.length) % links.length;
    var link = links[at], d = link.dataset;
    picture.src = link.getAttribute("href");
    picture.alt = d.name;
    caption.textContent = d.name + " \u2013 " + d.w + " \u00d7 " + d.h + " " +
      viewer.dataset.pixels + " \u2013 " + number(d.bytes) + " " + viewer.dataset.bytes;
    count.textContent = (at + 1) + " / " + links.length;
    if (links.length > 1) new Image().src = links[(at + 1) % links.length].getAttribute("href");
  }
  links.forEach(function (link, index) {
    link.addEventListener("click", function (event) {
      if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      show(index);
      viewer.showModal();
    });
  });
  viewer.querySelector(".q-prev").addEventListener("click", function () { show(at - 1); });
  viewer.querySelector(".q-next").addEventListener("click", function () { show(at + 1); });
  viewer.querySelector(".q-close").addEventListener("click", function () { viewer.close(); });
  viewer.addEventListener("keydown", function (event) {
    var step = { ArrowRight: 1, ArrowDown: 1, PageDown: 1, ArrowLeft: -1, ArrowUp: -1, PageUp: -1 }[event.key];
    if (event.key === "Home") step = -at;
    if (event.key === "End") step = links.length - 1 - at;
    if (step === undefined) return;
    event.preventDefault();
    show(at + step);
  });
  viewer.addEventListener("click", function (event) { if (event.target === viewer) viewer.close(); });
  var startX = null, startY = 0;
  viewer.addEventListener("touchstart", function (event) {
    startX = event.touches.length === 1 ? event.touches[0].clientX : null;
    if (startX !== null) startY = event.touches[0].clientY;
  }, { passive: true });
  viewer.addEventListener("touchend", function (event) {
    if (startX === null || event.changedTouches.length !== 1) return;
    var dx = event.changedTouches[0].clientX - startX, dy = event.changedTouches[0].clientY - startY;
    startX = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > Math.abs(dy)) show(at + (dx < 0 ? 1 : -1));
  });
  viewer.addEventListener("close", function () {
    picture.removeAttribute("src");
    links[at].focus();
  });
})();
</script>)";

// Pads to at least two digits and never cuts: 7 becomes "07", 12 stays "12", and 123 would stay
// "123".
std::string Two(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Lives for one call and keeps a reference to the file, which must outlive it. Every writer except
// End returns the object, so a name or number can be followed by the markup that closes it in the
// same statement.
class Out {
public:
    Out(TextFile& file, CodePage page) : file_(file), page_(page) {}
    // For text that is already HTML: tags pass through here and must keep their meaning. Names of
    // files and albums go through Name or Target instead.
    Out& operator<<(std::string_view literal) {
        file_.Write(PageLiteral(literal, page_));
        return *this;
    }
    // Only the command line writes this page: a byte that is not UTF-8
    // shows as U+FFFD, as on its table page, so the page is the text it
    // says it is.
    Out& Name(std::string_view name) {
        file_.Write(PageName(name, page_, true));
        return *this;
    }
    // For names inside href and src. The same file name goes through Name where it is shown or
    // kept as data, so one entry writes it in both forms.
    Out& Target(std::string_view name) {
        file_.Write(PageTarget(name, page_));
        return *this;
    }
    // Plain digits without separators, as the width and height attributes need them and as the
    // script's Number() can parse them. Sizes meant for reading go through Grouped.
    Out& Number(std::int64_t value) {
        file_.Write(std::to_string(value));
        return *this;
    }
    void End() { file_.WriteLn(""); }

private:
    TextFile& file_;
    CodePage page_;
};

// A count of bytes with its thousands marked as the language writes them
// (the viewer's toLocaleString writes the same).
std::string Grouped(std::int64_t value, bool english) {
    std::string digits = std::to_string(value < 0 ? -value : value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A mark goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567 that happens at i = 1 (six left) and i = 4 (three left), giving
        // 1,234,567; the test for i > 0 keeps 123 from becoming ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += english ? ',' : '.';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// A block of ours, line by line, each ending in CR LF as every line of a page.
void WriteLines(TextFile& file, std::string_view text) {
    // Text that ends in a line feed gives no extra empty line, since nothing is left after it;
    // empty lines inside the text are kept.
    while (!text.empty()) {
        const auto end = text.find('\n');
        file.WriteLn(text.substr(0, end));
        // The last line may have no line feed. Without the test for npos, end + 1 would wrap to 0,
        // text would stay the same and the loop would never finish.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
}

}  // namespace

// Leaves the main element and the grid's list open for the entries; WriteGridFoot closes them, so
// it has to follow even when there are no pictures.
void WriteGridHead(TextFile& file, CodePage page, bool english, const std::string& heading, int pictures,
                   const LocalDateTime& now, const GridAlbums& albums) {
    Out out(file, page);
    WriteLines(file, Style);  // ASCII: the same in both code pages
    out << "<main>";
    out.End();
    out << "<h1>";
    out.Name(heading) << "</h1>";
    out.End();
    // Year first, as the datetime attribute requires in either language. Only the visible date
    // changes: 7 March 2024 is 2024-03-07 in the attribute and on the English page, and 07.03.2024
    // on the German one.
    const std::string date = std::to_string(now.Year) + "-" + Two(now.Month) + "-" + Two(now.Day);
    const std::string time = Two(now.Hour) + ":" + Two(now.Minute);
    const std::string shown = english ? date : Two(now.Day) + "." + Two(now.Month) + "." + std::to_string(now.Year);
    out << "<p class=\"q-about\">";
    // Only exactly 1 takes the singular, so an empty album reads "0 pictures".
    out.Number(pictures) << (pictures == 1 ? OnePicture : Pictures).For(english) << " \u00b7 " << MadeOn.For(english)
                         << "<time datetime=\"" << date << "T" << time << ":" << Two(now.Second) << "\">" << shown
                         << " " << time << "</time></p>";
    out.End();
    // Without a parent or sub-albums the whole block is left out, so that no empty, labelled
    // navigation is announced to screen readers.
    if (!albums.ParentPage.empty() || !albums.SubAlbums.empty()) {
        out << "<nav class=\"q-albums\" aria-label=\"" << AlbumsLabel.For(english) << "\"><ul>";
        if (!albums.ParentPage.empty()) {
            out << "<li><a href=\"";
            // The parent's page is a complete target and is used as given, while a sub-album's
            // target is put together below from its folder and the index name: "Rome" and
            // "index.html" give "Rome/index.html".
            out.Target(albums.ParentPage) << "\" rel=\"up\">&#8593; " << ParentAlbum.For(english) << "</a></li>";
        }
        for (const std::string& album : albums.SubAlbums) {
            out << "<li><a href=\"";
            out.Target(album + "/" + albums.IndexName) << "\">";
            out.Name(album) << "</a></li>";
        }
        out << "</ul></nav>";
        out.End();
    }
    out << "<ul class=\"q-grid\">";
    out.End();
}

// Writes one complete list entry, to be called between WriteGridHead and WriteGridFoot. The order
// of the calls is the order in which the viewer steps through the pictures.
void WriteGridItem(TextFile& file, CodePage page, bool english, const std::string& name, std::int64_t size,
                   const TImgInfo& info) {
    Out out(file, page);
    // GIF and JPEG pictures without thumbnails have no link of their own.
    const std::string& link = info.LinkName.empty() ? name : info.LinkName;
    // The script selects links by data-bytes and builds the caption from data-name, data-w, data-h
    // and data-bytes, so renaming one here means changing the script too. The href is what the
    // viewer loads, and what the browser opens when scripts are off.
    out << "<li><a href=\"";
    out.Target(link) << "\" data-name=\"";
    out.Name(name) << "\" data-w=\"";
    out.Number(info.Width) << "\" data-h=\"";
    out.Number(info.Height) << "\" data-bytes=\"";
    out.Number(size) << "\">";
    // A thumbnail counts only with a name and both sides above zero. Otherwise words fill the
    // cell, and the link around them still opens the picture.
    if (!info.ThumbName.empty() && info.ThumbWidth > 0 && info.ThumbHeight > 0) {
        out << "<img src=\"";
        out.Target(info.ThumbName) << "\" width=\"";
        out.Number(info.ThumbWidth) << "\" height=\"";
        out.Number(info.ThumbHeight) << "\" alt=\"";
        out.Name(name) << "\" loading=\"lazy\" decoding=\"async\">";
    } else {
        out << "<span>" << NoThumbnail.For(english) << "</span>";
    }
    out << "</a>";
    out.End();
    out << "<div class=\"q-name\">";
    out.Name(name) << "</div><div class=\"q-size\">";
    // The picture's own pixel size, not the thumbnail's that the img element carries.
    out.Number(info.Width) << " \u00d7 ";
    out.Number(info.Height) << " " << PixelWord.For(english) << " \u00b7 ";
    // 1234567 reads "1,234,567 bytes" on the English page and "1.234.567 Bytes" on the German one.
    out << Grouped(size, english) << " " << ByteWord.For(english) << "</div></li>";
    out.End();
}

// Closes what WriteGridHead opened, the list before the main element, then adds the viewer, the
// footer and the script.
void WriteGridFoot(TextFile& file, CodePage page, bool english, const std::string& makerLine) {
    Out out(file, page);
    out << "</ul>";
    out.End();
    out << "</main>";
    out.End();
    // The id is how the script finds the dialog. The unit words travel in data attributes because
    // the script holds no text in either language.
    out << "<dialog class=\"q-viewer\" id=\"q-viewer\" aria-label=\"" << ViewerLabel.For(english) << "\" data-pixels=\""
        << PixelWord.For(english) << "\" data-bytes=\"" << ByteWord.For(english) << "\">";
    out.End();
    // The image starts without a src, so nothing loads until a thumbnail is clicked; the script
    // sets it on each step and removes it again on closing.
    out << "<figure><img alt=\"\"><figcaption></figcaption></figure><span class=\"q-count\"></span>";
    out.End();
    // The script looks the buttons up by these classes and attaches handlers without checking for
    // null, so a missing one would stop it there. The arrows and the cross are numeric character
    // references, which are plain ASCII.
    out << "<button type=\"button\" class=\"q-prev\" aria-label=\"" << PreviousLabel.For(english)
        << "\">&#8249;</button><button type=\"button\" class=\"q-next\" aria-label=\"" << NextLabel.For(english)
        << "\">&#8250;</button><button type=\"button\" class=\"q-close\" aria-label=\"" << CloseLabel.For(english)
        << "\">&#215;</button>";
    out.End();
    out << "</dialog>";
    out.End();
    // The maker's line is written as markup and is not escaped here, so the caller has to pass
    // finished HTML.
    out << "<footer class=\"q-foot\"><p>" << makerLine << "</p></footer>";
    out.End();
    WriteLines(file, Script);  // ASCII
}

}  // namespace quarnet

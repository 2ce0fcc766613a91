// A generated page opened in headless Chromium: with names that need
// escaping, every thumbnail loads and every link reaches an existing file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "BrowserSupport.h"
#include "RunProgram.h"
#include "platform/graphics/Bitmap.h"

namespace quarnet::test {
namespace {

// Generates a gallery from files whose names are hard to put into HTML or a URL, and has headless
// Chromium load the page from the disk. The test supplies both templates: the header declares the
// encoding under test, and the footer carries a script that records the images and links as the
// browser resolved them. ReadProbe takes these lines from the dumped DOM and turns the addresses
// back into file paths, which are then checked against the folder. The whole run is repeated for
// two encodings.
const std::string Program = QUARNET_PROGRAM;

// Records, once everything has loaded, one line per image and per link,
// each value URI-encoded so the dumped DOM carries it unharmed.
constexpr const char* ProbeFooter = R"(<pre id="probe"></pre>
<script>
window.addEventListener("load", function () {
  var lines = [];
  document.querySelectorAll("img").forEach(function (img) {
    lines.push("IMG " + img.naturalWidth + " " + img.naturalHeight + " " + encodeURIComponent(img.src));
  });
  document.querySelectorAll("a").forEach(function (a) {
    lines.push("LINK " + encodeURIComponent(a.href));
  });
  document.getElementById("probe").textContent = "BEGIN\n" + lines.join("\n") + "\nEND";
});
</script>
)";

struct Probe {
    // Images and ImageWidths are filled together, so the same index in both describes one image.
    // Links are gathered in a separate pass over the page and have no such tie.
    std::vector<std::string> Images;  // file paths
    std::vector<int> ImageWidths;
    std::vector<std::string> Links;  // file paths
};

// Undoes the URL's own encoding, so the caller must already have removed the layer added by the
// probe. An address of another kind comes back with a remark in front, which makes the existence
// check fail with a readable message.
std::string FilePathOf(const std::string& url) {
    const std::string prefix = "file://";
    if (url.rfind(prefix, 0) != 0) return "(not a file URL) " + url;
    return PercentDecode(url.substr(prefix.size()));
}

Probe ReadProbe(const std::string& dom) {
    Probe probe;
    std::istringstream lines(ProbeLines(dom));
    std::string kind;
    while (lines >> kind) {
        if (kind == "IMG") {
            // The height is not kept, but it has to be read to bring the stream to the address
            // after it.
            int w = 0, h = 0;
            std::string src;
            lines >> w >> h >> src;
            probe.ImageWidths.push_back(w);
            probe.Images.push_back(FilePathOf(PercentDecode(src)));
        } else if (kind == "LINK") {
            std::string href;
            lines >> href;
            probe.Links.push_back(FilePathOf(PercentDecode(href)));
        }
    }
    return probe;
}

class BrowserTest : public ::testing::TestWithParam<std::string> {};

TEST_P(BrowserTest, EveryThumbnailLoadsAndEveryLinkOpensItsFile) {
    const std::string chromium = FindChromium();
    // Skipping before the temporary folder exists leaves nothing to remove.
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    const std::string encoding = GetParam();

    const std::string root = MakeTempFolder("quarnet-browser");
    const std::string folder = root + "/pictures & more";
    const std::string templates = root + "/templates/";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(templates);
    // The declared charset has to be the one passed to --encoding, or the browser would misread
    // the non-ASCII names. The header opens html and body, and the footer below closes them.
    WriteFile(templates + "htest.htm", "<!DOCTYPE html><html><head><meta charset=\"" + encoding + "\"></head><body>\n");
    WriteFile(templates + "ftest.htm", std::string(ProbeFooter) + "</body></html>\n");

    const std::string small = std::string(QUARNET_SAMPLES) + "/label-299.jpg";
    const std::string large = std::string(QUARNET_SAMPLES) + "/plasma-1024.jpg";
    // Names that break when written into a link unescaped: '#' starts a fragment, '?' a query and
    // '%' an escape, "C:" reads as a URL scheme, and browsers turn a backslash into a slash.
    // Quotes, '<' and '&' are special in HTML itself, and the emoji has no code in windows-1252.
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"a b.jpg", small},
        {"R&D.JPG", large},
        {"<tag>.jpg", small},
        {"say \"hi\".jpg", small},
        {"#1.jpg", large},
        {"100%.jpg", small},
        {"what?.jpg", small},
        {"gr\xC3\xBCn.jpg", small},
        {"\xC3\x84rger.Jpg", large},
        {"\xF0\x9F\x98\x80 smile.jpg", small},
        {"C:x.jpg", small},
        {"back\\slash.jpg", small},
        {"tiny.GIF", std::string(QUARNET_SAMPLES) + "/small-label.gif"},
    };
    for (const auto& [name, source] : pictures) std::filesystem::copy_file(source, folder + "/" + name);
    for (const char* bmp : {"UPPER & lower.BMP", "50% gr\xC3\xA4y.bmp"}) {
        TBitmap bitmap(320, 200, pf24bit);
        // The red value wraps at 256 to stay within a byte: column 300 gets 44.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) bitmap.SetPixel(x, y, RGB(x % 256, y, 90));
        bitmap.SaveToFile(folder + "/" + bmp);
    }
    const auto run = RunProgram(
        {Program, "gallery", "--lang", "de", "--encoding", encoding, "--template-path", templates, "-q", folder});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const std::string profile = root + "/profile";
    std::vector<std::string> args{chromium,
                                  "--headless",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--user-data-dir=" + profile,
                                  "--virtual-time-budget=10000",
                                  "--dump-dom"};
    // Chromium does not start as root with its sandbox on; the switch has to follow the program
    // name at position 0.
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    // The page's own path as a URL: every byte that is not plainly safe encoded.
    std::string url = "file://";
    // The folder's "pictures & more" becomes pictures%20%26%20more. The unsigned char keeps
    // isalnum within its valid range and the hex output at two digits.
    for (unsigned char c : folder + "/images.htm") {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    args.push_back(url);
    // The profile and HOME both lie under root, so what the browser stores there goes away with
    // RemoveTree.
    const auto browser = RunProgram(args, {}, {{"HOME", root}});
    ASSERT_EQ(browser.ExitCode, 0) << browser.Err;

    const Probe probe = ReadProbe(browser.Out);
    // Thirteen copied pictures and two BMPs make fifteen. The comparison covers all images and
    // links of the page, so one extra link in a template would break it. Stopping here also keeps
    // the loops below from passing on an empty probe.
    ASSERT_EQ(probe.Images.size(), pictures.size() + 2) << browser.Out;
    ASSERT_EQ(probe.Links.size(), pictures.size() + 2) << browser.Out;
    for (std::size_t i = 0; i < probe.Images.size(); ++i) {
        EXPECT_GT(probe.ImageWidths[i], 0) << "thumbnail did not load: " << probe.Images[i];
        EXPECT_TRUE(Exists(probe.Images[i])) << probe.Images[i];
        // Thumbnails are expected in the Thumb folder, with t_ before the file name.
        EXPECT_EQ(probe.Images[i].rfind(folder + "/Thumb/t_", 0), 0u) << probe.Images[i];
    }
    std::vector<std::string> linked;
    for (const std::string& link : probe.Links) {
        EXPECT_TRUE(Exists(link)) << "link leads nowhere: " << link;
        // Links open the full picture beside the page, not the thumbnail one folder down.
        EXPECT_EQ(std::filesystem::path(link).parent_path().string(), folder) << link;
        linked.push_back(std::filesystem::path(link).filename().string());
    }
    // Each picture is linked by its own name (a BMP picture by its converted file).
    for (const auto& [name, source] : pictures)
        EXPECT_NE(std::find(linked.begin(), linked.end(), name), linked.end()) << name;
    // "UPPER & lower.BMP" is linked through its JPEG copy, with the extension replaced and the
    // rest of the name kept.
    EXPECT_NE(std::find(linked.begin(), linked.end(), "UPPER & lower.jpg"), linked.end());
    RemoveTree(root);
}

INSTANTIATE_TEST_SUITE_P(Encodings, BrowserTest, ::testing::Values("utf-8", "windows-1252"),
                         [](const auto& info) { return info.param == "utf-8" ? "Utf8" : "Windows1252"; });

}  // namespace
}  // namespace quarnet::test

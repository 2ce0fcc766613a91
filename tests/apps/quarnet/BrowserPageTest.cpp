// The command line's own page (no header template) in headless Chromium,
// opened from the disk and from a local web server: the names read right
// whatever the page's encoding, every thumbnail loads, every link reaches its
// file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "BrowserSupport.h"
#include "RunProgram.h"
#include "platform/graphics/Bitmap.h"

namespace quarnet::test {
namespace {

// Builds a folder of pictures with awkward names, runs the gallery program on it twice and checks
// the resulting images.htm through headless Chromium. A script in the footer template waits for
// the page to load, then writes what the browser sees into the page as text. The browser dumps its
// DOM, ReadProbe turns that text into Row records, and the test compares them with the files on
// the disk. In the HTTP cases a WebServer child process serves the temporary root and has to stay
// alive while the browser runs. The four parameter sets cross two encodings with disk and HTTP.
const std::string Program = QUARNET_PROGRAM;

// Keeps '/' so that the path still splits into folders, and encodes the other bytes outside the
// short list one by one. A space becomes %20, and the two UTF-8 bytes of ß become %C3%9F.
std::string PercentEncodePath(const std::string& path) {
    std::string url;
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            url += static_cast<char>(c);
        } else {
            // Room for '%', two digits and the terminating zero. The loop variable is unsigned, so
            // 0xC3 prints as C3; a negative char would be widened to more digits than fit.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

// Once everything has loaded (and, over HTTP, every link has answered a
// HEAD request): the title, and per row the name cell's text, the
// thumbnail's width and address, the link's address and status.
constexpr const char* ProbeFooter = R"(<pre id="probe"></pre>
<script>
window.addEventListener("load", function () {
  var rows = Array.prototype.slice.call(document.querySelectorAll("tr")).filter(function (tr) {
    return tr.querySelector("a") !== null;
  });
  var http = location.protocol === "http:";
  Promise.all(rows.map(function (tr) {
    var a = tr.querySelector("a");
    return http ? fetch(a.href, {method: "HEAD"}).then(function (r) { return r.status; }, function () { return 0; })
                : Promise.resolve(-1);
  })).then(function (statuses) {
    var lines = ["TITLE " + encodeURIComponent(document.title)];
    rows.forEach(function (tr, i) {
      var img = tr.querySelector("img"), a = tr.querySelector("a");
      lines.push("ROW " + encodeURIComponent(tr.querySelector("td").textContent) + " " + img.naturalWidth + " " +
                 encodeURIComponent(img.src) + " " + encodeURIComponent(a.href) + " " + statuses[i]);
    });
    document.getElementById("probe").textContent = "BEGIN\n" + lines.join("\n") + "\nEND";
  });
});
</script>
)";

struct Row {
    std::string Text;
    // The image's natural width, which the browser reports as 0 for a picture it could not load.
    int ThumbWidth = 0;
    std::string Thumb, Link;
    // -1 when the page came from the disk and no request was made, 0 when the request failed,
    // otherwise the HTTP status.
    int LinkStatus = 0;
};

struct Probe {
    std::string Title;
    std::vector<Row> Rows;
};

// Splits on whitespace, which works because encodeURIComponent leaves no blank inside a value. The
// order of the fields must match the ROW line in ProbeFooter. A page without a finished probe
// gives no rows, and the row count check in the test then fails.
Probe ReadProbe(const std::string& dom) {
    Probe probe;
    std::istringstream lines(ProbeLines(dom));
    std::string kind;
    while (lines >> kind) {
        if (kind == "TITLE") {
            lines >> probe.Title;
            probe.Title = PercentDecode(probe.Title);
        } else if (kind == "ROW") {
            Row row;
            lines >> row.Text >> row.ThumbWidth >> row.Thumb >> row.Link >> row.LinkStatus;
            row.Text = PercentDecode(row.Text);
            // Encoded twice: by the probe, and as a URL.
            row.Thumb = PercentDecode(PercentDecode(row.Thumb));
            // For a file named "50%.GIF" the address holds 50%25.GIF and the probe writes
            // 50%2525.GIF, so two rounds of decoding lead back to the name on the disk.
            row.Link = PercentDecode(PercentDecode(row.Link));
            probe.Rows.push_back(row);
        }
    }
    return probe;
}

// A free port on 127.0.0.1 (the server binds it right after).
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    // sin_port stays 0, which asks the kernel to pick an unused port; getsockname then reads back
    // which one it chose. A return value of 0 means that one of the calls failed.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (s >= 0) ::close(s);
        return 0;
    }
    ::close(s);
    return ntohs(address.sin_port);
}

bool Accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // If socket() failed, s is -1 and connect fails as well, so the answer is still a plain false.
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// python3 -m http.server over root for the life of the object.
class WebServer {
public:
    // Returns once the port accepts connections or the tries run out, so callers have to ask Up()
    // before using Url(). Without a port nothing is started and pid_ stays -1, which also tells
    // the destructor that there is nothing to stop.
    WebServer(const std::string& python, const std::string& root) : port_(FreePort()) {
        if (port_ == 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // The child's standard streams go to /dev/null, which keeps the server's request log
            // out of the test output. If execl fails, _exit ends the child at once, without
            // running the rest of the test in a second process.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            const std::string port = std::to_string(port_);
            ::execl(python.c_str(), python.c_str(), "-m", "http.server", port.c_str(), "--bind", "127.0.0.1",
                    "--directory", root.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Python needs a moment before it listens: up to 100 tries with pauses of 50 ms, about 5
        // seconds in all.
        for (int i = 0; i < 100 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~WebServer() {
        // Skips a server that was not started: kill with -1 would signal far more than one
        // process. After a real start, waitpid collects the child so that no zombie is left.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Both halves count: a child whose execl failed has a valid pid_ but accepts nothing.
    bool Up() const { return pid_ > 0 && Accepts(port_); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int port_ = 0;
    pid_t pid_ = -1;
};

// The text a browser shows for a name: bytes that are not UTF-8 as U+FFFD.
std::string Shown(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        // 0xFF does not occur in valid UTF-8, so the other names pass through unchanged, while
        // "bad\xFFname.jpg" gets the three bytes of U+FFFD in the middle.
        if (b == 0xFF)
            out += "\xEF\xBF\xBD";
        else
            out += name[i];
    }
    return out;
}

struct Case {
    std::string Encoding;
    bool OverHttp;
};

// GoogleTest finds this by argument lookup and prints "utf-8 over HTTP" in its messages instead of
// the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.Encoding << (c.OverHttp ? " over HTTP" : " from disk"); }

class BrowserPageTest : public ::testing::TestWithParam<Case> {};

TEST_P(BrowserPageTest, NamesReadRightAndEveryThumbnailAndLinkLoads) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    const std::string python = OnPath("python3");
    // Only the HTTP cases need Python, so the disk cases still run without it. Both skips come
    // before the temporary folder is made and leave nothing behind.
    if (GetParam().OverHttp && python.empty()) GTEST_SKIP() << "python3 is not on PATH";

    const std::string root = MakeTempFolder("quarnet-page");
    // The literal is split before the e because a hex escape takes in all hex digits that follow:
    // \x9Fe would be read as one escape.
    const std::string folderName =
        "Stra\xC3\x9F"
        "e & \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string folder = root + "/" + folderName;
    const std::string templates = root + "/templates/";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(templates);
    WriteFile(templates + "ftest.htm", ProbeFooter);

    const std::string small = std::string(QUARNET_SAMPLES) + "/label-299.jpg";
    const std::string large = std::string(QUARNET_SAMPLES) + "/plasma-1024.jpg";
    // Names: Latin-1 letters, letters that Windows-1252 lacks, an emoji, a
    // byte that is no UTF-8, characters that mean something in a URL.
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"M\xC3\xBCller Stra\xC3\x9F"
         "e.jpg",
         large},
        {"\xE6\x97\xA5\xE6\x9C\xAC.jpg", small},
        {"\xF0\x9F\x98\x80 #1?.jpg", small},
        {"caf\xC3\xA9 50%.GIF", std::string(QUARNET_SAMPLES) + "/gradient-640.gif"},
        {"bad\xFFname.jpg", small},
    };
    for (const auto& [name, source] : pictures) std::filesystem::copy_file(source, folder + "/" + name);
    {
        TBitmap bitmap(320, 200, pf24bit);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) bitmap.SetPixel(x, y, RGB(x % 256, y, 90));
        bitmap.SaveToFile(folder +
                          "/Gr\xC3\xBC\xC3\x9F"
                          "e.bmp");
    }
    const auto run = RunProgram({Program, "gallery", "--lang", "de", "--encoding", GetParam().Encoding,
                                 "--template-path", templates, "-q", folder});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // A second run lists the same pictures (the BMP's JPEG copy is not one).
    ASSERT_EQ(RunProgram({Program, "gallery", "--lang", "de", "--encoding", GetParam().Encoding, "--template-path",
                          templates, "-q", folder})
                  .ExitCode,
              0);

    // Declared outside the if so that the server lives until the test ends. From disk it stays
    // null, and the later uses are guarded by OverHttp.
    std::unique_ptr<WebServer> server;
    std::string url = "file://" + PercentEncodePath(folder + "/images.htm");
    if (GetParam().OverHttp) {
        server = std::make_unique<WebServer>(python, root);
        ASSERT_TRUE(server->Up()) << "the web server did not start";
        url = server->Url() + PercentEncodePath("/" + folderName + "/images.htm");
    }
    std::vector<std::string> args{chromium,
                                  "--headless",
                                  "--disable-gpu",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--user-data-dir=" + root + "/profile",
                                  "--virtual-time-budget=10000",
                                  "--dump-dom",
                                  url};
    // Chromium refuses to start as root with its sandbox on. The switch goes in at position 1,
    // because position 0 is the program itself.
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    const auto browser = RunProgram(args, {}, {{"HOME", root}});
    ASSERT_EQ(browser.ExitCode, 0) << browser.Err;

    const Probe probe = ReadProbe(browser.Out);
    EXPECT_EQ(probe.Title, folderName);
    // Five copied pictures and the BMP make six rows. A JPEG copy listed as a picture of its own
    // would make seven.
    ASSERT_EQ(probe.Rows.size(), pictures.size() + 1) << browser.Out;
    std::set<std::string> shown, expected;
    // The same names are expected for both encodings, since the DOM holds Unicode text whatever
    // bytes the page was stored in.
    for (const auto& [name, source] : pictures) expected.insert(Shown(name));
    expected.insert(
        "Gr\xC3\xBC\xC3\x9F"
        "e.bmp");
    // Where a link or thumbnail address points on the disk.
    const std::string prefix = GetParam().OverHttp ? server->Url() : "file://";
    const std::string base = GetParam().OverHttp ? root : "";
    for (const Row& row : probe.Rows) {
        shown.insert(row.Text);
        // Python's server reads a path as UTF-8 and cannot serve a name that
        // is not: that name is checked from the disk only.
        const bool served = !GetParam().OverHttp || row.Text.find("\xEF\xBF\xBD") == std::string::npos;
        if (served) {
            EXPECT_GT(row.ThumbWidth, 0) << "thumbnail did not load: " << row.Thumb;
        }
        // rfind with position 0 tests for a leading prefix. It has to be an ASSERT, because the
        // next line cuts off that many characters.
        ASSERT_EQ(row.Link.rfind(prefix, 0), 0u) << row.Link;
        const std::string linked = base + row.Link.substr(prefix.size());
        EXPECT_TRUE(Exists(linked)) << "link leads nowhere: " << linked;
        // A link has to lead to a file in the picture folder itself, not to one in a folder below
        // it such as the thumbnails'.
        EXPECT_EQ(std::filesystem::path(linked).parent_path().string(), folder) << linked;
        if (GetParam().OverHttp && served) {
            EXPECT_EQ(row.LinkStatus, 200) << row.Link;
        }
    }
    // With six rows and six different expected names, equal sets also mean that no name was listed
    // twice.
    EXPECT_EQ(shown, expected);
    RemoveTree(root);
}

INSTANTIATE_TEST_SUITE_P(Pages, BrowserPageTest,
                         ::testing::Values(Case{"utf-8", false}, Case{"utf-8", true}, Case{"windows-1252", false},
                                           Case{"windows-1252", true}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the encoding cannot be used as it stands.
                             return std::string(info.param.Encoding == "utf-8" ? "Utf8" : "Windows1252") +
                                    (info.param.OverHttp ? "OverHttp" : "FromDisk");
                         });

}  // namespace
}  // namespace quarnet::test

// The command line and the module's window make the same gallery of the
// same folder: the same page (but for the date line and the folder's own
// path), the same thumbnails and the same converted files, also for
// pictures the preview cannot load or that a header alone would mismeasure.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace fs = std::filesystem;

namespace quarnet::test {
namespace {

// Every file below folder with its bytes; the page's date line and the
// heading that names the folder are masked.
std::map<std::string, std::string> Gallery(const fs::path& folder, const std::string& page) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), folder).string();
        std::string bytes = ReadFile(entry.path());
        if (name == page) {
            std::string masked;
            std::size_t start = 0;
            while (start < bytes.size()) {
                std::size_t end = bytes.find('\n', start);
                end = end == std::string::npos ? bytes.size() : end + 1;
                std::string line = bytes.substr(start, end - start);
                if (line.rfind("created from: ", 0) == 0 || line.rfind("erstellt am: ", 0) == 0)
                    line = "(date)\r\n";
                else if (line.rfind("<h2>", 0) == 0)
                    line = "(folder)\r\n";
                masked += line;
                start = end;
            }
            bytes = masked;
        }
        files[name] = bytes;
    }
    return files;
}

struct Settings {
    const char* Name;
    std::vector<std::string> CommandLine;  // options of quarnet gallery
    std::string Language;                  // the host's language number
    std::vector<std::string> Window;       // script lines before "save"
    std::string Page;
};
// A failing case names itself in the test's output.
void PrintTo(const Settings& s, std::ostream* out) { *out << s.Name; }

class Parity : public ::testing::TestWithParam<Settings> {
protected:
    void SetUp() override {
        root_ = MakeTempFolder("quarnet-parity");
        const fs::path source = root_ + "/source";
        fs::create_directory(source);
        for (const auto& entry : fs::directory_iterator(QUARNET_SAMPLES))
            fs::copy_file(entry.path(), source / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(std::string(QUARNET_TEST_DATA) + "/gallery/odd"))
            if (entry.path().extension() != ".md") fs::copy_file(entry.path(), source / entry.path().filename());
        // Odd names, and the gallery fixtures under them.
        const std::string data = std::string(QUARNET_TEST_DATA) + "/gallery/";
        fs::copy_file(data + "big.jpg", source / "Gro\xC3\x9F & <Bild> #1.JPG");
        fs::copy_file(data + "small.jpg", source / "100% sch\xC3\xB6n?.jpg");
        fs::copy_file(source / "checker-small.bmp", source / "UPPER.BMP");
        WriteFile(source / "notes.txt", "not a picture\n");
        fs::copy(source, root_ + "/cli", fs::copy_options::recursive);
        fs::copy(source, root_ + "/window", fs::copy_options::recursive);
    }
    void TearDown() override { RemoveTree(root_); }

    std::string root_;
};

TEST_P(Parity, CommandLineAndWindowMakeTheSameGallery) {
    const Settings& s = GetParam();
    const std::string cliFolder = root_ + "/cli";
    const std::string windowFolder = root_ + "/window";

    std::vector<std::string> cli{QUARNET_PROGRAM, "gallery", "-q", "--exact"};
    cli.insert(cli.end(), s.CommandLine.begin(), s.CommandLine.end());
    cli.push_back(cliFolder);
    const auto line = RunProgram(cli);
    ASSERT_EQ(line.ExitCode, 0) << line.Err;

    std::string script = "create 10 20 300 453 13 " + s.Language + " - - 0x1000 40\nfolder " + windowFolder + "\n";
    for (const std::string& step : s.Window) script += step + "\n";
    script += "save\nfree\n";
    WriteFile(root_ + "/session.txt", script);
    const auto window = RunProgram({QUARNET_HOST_PATH, QUARNET_MODULE_PATH, root_ + "/session.txt"}, {},
                                   {{"QUARNET_REGISTRY", root_ + "/registry.json"}});
    ASSERT_EQ(window.ExitCode, 0) << window.Err;
    ASSERT_NE(window.Out.find("save = 1"), std::string::npos) << window.Out;

    const auto made = Gallery(cliFolder, s.Page);
    const auto expected = Gallery(windowFolder, s.Page);
    ASSERT_TRUE(made.contains(s.Page));
    EXPECT_EQ(made.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(made.contains(name));
        if (name == s.Page)
            EXPECT_EQ(made.at(name), bytes);
        else
            EXPECT_TRUE(made.at(name) == bytes) << "files differ";
    }
    // The pictures the preview cannot load are copied as 0 x 0 on both
    // roads; the lower-case signature is read and reduced.
    const std::string& page = made.at(s.Page);
    for (const char* name : {"cut-colour-table.gif", "screen-over-budget.gif", "small-damaged.gif", "twelve-bit.jpg"})
        EXPECT_NE(page.find(std::string("<td>") + name + "</td>\r\n  <td>"), std::string::npos) << name;
    EXPECT_EQ(page.find("lower-signature.gif\"><img align=\"top\" width=\"0\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Settings, Parity,
                         ::testing::Values(Settings{"Defaults", {"--lang", "en"}, "1", {}, "images.htm"},
                                           Settings{"Changed",
                                                    {"--lang", "de", "--thumb-dir", "mini", "--prefix", "p-",
                                                     "--max-size", "100", "--index", "seite.htm", "--no-convert"},
                                                    "2",
                                                    {"type EditThumbDir \"mini\"", "type EditThumbPrefix \"p-\"",
                                                     "type EditMaxThumbSize \"100\"",
                                                     "type EditImagesHTML \"seite.htm\"", "check cbConvert2JPEG off"},
                                                    "seite.htm"}),
                         [](const ::testing::TestParamInfo<Settings>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quarnet::test

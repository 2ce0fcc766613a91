// Every picture of the tests cut at every byte (every byte up to 4 KB, then
// every 97th): each cut loads through TPicture to a picture or fails with
// an error of the class library, and a gallery of that one picture ends
// with a whole page or one of its errors. Never a crash or a hang: each
// picture's cuts run in a child of their own, which reports where it is and
// has 20 seconds for each cut, so a crash or a stop names the cut.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gallery/FolderView.h"
#include "gallery/Gallery.h"
#include "gallery/GallerySettings.h"
#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(size));
}

std::vector<fs::path> Fixtures() {
    std::vector<fs::path> files;
    const fs::path root = QUARNET_SOURCE_DIR;
    for (const char* folder : {"tests/data/gif", "tests/data/gallery", "fuzz/bmp/seeds", "fuzz/jpeg/seeds"})
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".gif" || ext == ".jpg" || ext == ".bmp"))
                files.push_back(entry.path());
        }
    for (const char* sample : {"samples/pictures/gradient-640.gif", "samples/pictures/label-299.jpg"})
        files.push_back(root / sample);
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::size_t> Cuts(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < size; n += n < 4096 ? 1 : 97) cuts.push_back(n);
    return cuts;
}

struct Tally {
    long Pictures = 0;  // loaded with a size above 0 by 0
    long Empty = 0;     // loaded, nothing to show
    long Errors = 0;    // refused with an error of the class library
    long Pages = 0;     // galleries that wrote a whole page
};

// What a gallery of one picture must leave: its page, ending with the foot.
bool WholePage(const fs::path& page) {
    const std::string text = ReadAll(page);
    return text.find("<!-- Malvoro 2000 - Thumbnails -->") == 0 && text.find("</table>") != std::string::npos &&
           text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

// Runs every cut of bytes; writes the cut in hand to progress before it
// starts. Exit 0 with the tally written to result, or the failing cut's
// number as an exit code of 1 (an unexpected exception) or 2 (a bad page).
[[noreturn]] void CutAll(const std::string& bytes, const std::string& name, int progress, int result,
                         const fs::path& folder, bool gallery) {
    Tally tally;
    const TGallerySettings settings;
    const fs::path picture = folder / name;
    const std::string ext = picture.extension().string();
    const std::vector<std::size_t> cuts = Cuts(bytes.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::uint64_t cut = cuts[i];
        (void)!::write(progress, &cut, sizeof cut);
        // A bound far above what any cut needs, only to turn a hang into a
        // failure that names the cut.
        ::alarm(20);
        WriteAll(picture, bytes, cuts[i]);
        try {
            TPicture loaded;
            loaded.LoadFromFile(picture.string());
            if (loaded.Width() > 0 && loaded.Height() > 0)
                ++tally.Pictures;
            else
                ++tally.Empty;
        } catch (const Exception&) {
            ++tally.Errors;
        } catch (...) {
            ::_exit(1);
        }
        // The gallery of this one picture: every 7th cut (each writes a page
        // and a thumbnail).
        if (!gallery || i % 7 != 0) continue;
        quarnet::FolderView view;
        view.SetFiles({name});
        try {
            MakeGallery(folder.string(), view, {settings, true});
        } catch (const Exception&) {
            // A failure of the run is reported by its caller; the page must
            // still not be a torn one, checked below when it was finished.
            continue;
        } catch (...) {
            ::_exit(1);
        }
        if (!WholePage(folder / settings.ImagesHTML)) ::_exit(2);
        ++tally.Pages;
    }
    (void)!::write(result, &tally, sizeof tally);
    ::_exit(0);
}

}  // namespace

class CutPictures : public testing::TestWithParam<fs::path> {};

TEST_P(CutPictures, EveryCutLoadsOrFailsCleanly) {
    const fs::path& fixture = GetParam();
    const std::string bytes = ReadAll(fixture);
    ASSERT_FALSE(bytes.empty());
    const quarnet::test::TempFolder temp("cut-pictures");
    const fs::path& folder = temp.Path();
    int progress[2], result[2];
    ASSERT_EQ(::pipe(progress), 0);
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(progress[0]);
        ::close(result[0]);
        if (::chdir(folder.c_str()) != 0) ::_exit(3);
        CutAll(bytes, fixture.filename().string(), progress[1], result[1], folder, true);
    }
    ::close(progress[1]);
    ::close(result[1]);
    std::uint64_t cut = 0, last = 0;
    long started = 0;
    while (::read(progress[0], &cut, sizeof cut) == sizeof cut) last = cut, ++started;
    Tally tally;
    const bool got = ::read(result[0], &tally, sizeof tally) == sizeof tally;
    ::close(progress[0]);
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && got)
        << "cut at " << last << " of " << bytes.size() << " bytes: "
        << (WIFSIGNALED(status)        ? (WTERMSIG(status) == SIGALRM ? "did not finish" : "crashed")
            : WEXITSTATUS(status) == 2 ? "left a torn page"
                                       : "raised something else");
    const long cuts = static_cast<long>(Cuts(bytes.size()).size());
    EXPECT_EQ(started, cuts);
    EXPECT_EQ(tally.Pictures + tally.Empty + tally.Errors, cuts);
    // The empty cut at least is refused.
    EXPECT_GT(tally.Errors, 0);
    std::cout << cuts << " cuts: " << tally.Pictures << " pictures, " << tally.Empty << " empty, " << tally.Errors
              << " errors; " << tally.Pages << " whole pages\n";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CutPictures, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             std::string name =
                                 info.param.parent_path().filename().string() + "_" + info.param.filename().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

namespace {
// A folder of four cut pictures (one cut inside its header, so it cannot be
// read and is copied; one below the thumbnail size, also copied) and a
// sound one.
fs::path CutFolder(const fs::path& where) {
    const fs::path samples = fs::path(QUARNET_SOURCE_DIR) / "samples" / "pictures";
    fs::path folder = where / "pictures";
    fs::create_directories(folder);
    WriteAll(folder / "cut.jpg", ReadAll(samples / "label-300.jpg"), 2000);
    WriteAll(folder / "cut.gif", ReadAll(samples / "gradient-640.gif"), 20000);
    WriteAll(folder / "head.gif", ReadAll(samples / "gradient-640.gif"), 50);
    WriteAll(folder / "small.jpg", ReadAll(samples / "label-299.jpg"), 3000);  // copied, not reduced
    fs::copy_file(samples / "label-299.jpg", folder / "sound.jpg");
    return folder;
}
}  // namespace

TEST(CutPictureWarnings, TheCommandLineNamesThePictureOfEachWarning) {
    const quarnet::test::TempFolder temp("cut-warnings");
    const fs::path& scratch = temp.Path();
    const fs::path folder = CutFolder(scratch);
    const fs::path err = scratch / "stderr";
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int out = ::open("/dev/null", O_WRONLY);
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(fd, 2);
            ::execl(QUARNET_PROGRAM, QUARNET_PROGRAM, "gallery", "-q", "--jobs", jobs, folder.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<std::string> lines;
        std::istringstream text(ReadAll(err));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "quarnet: cut.gif: warning: Premature end of data",
                             "quarnet: cut.jpg: warning: Corrupt JPEG data: premature end of data segment",
                             "quarnet: cut.jpg: warning: Premature end of JPEG file",
                             "quarnet: head.gif: warning: Premature end of data",
                             "quarnet: small.jpg: warning: Corrupt JPEG data: premature end of data segment",
                             "quarnet: small.jpg: warning: Premature end of JPEG file",
                         }));
        EXPECT_TRUE(fs::exists(folder / "Thumb" / "t_cut.gif"));
        EXPECT_TRUE(fs::exists(folder / "Thumb" / "t_cut.jpg"));
    }
}

TEST(CutPictureWarnings, TheModuleStaysSilent) {
    const quarnet::test::TempFolder temp("cut-silent");
    const fs::path& scratch = temp.Path();
    const fs::path folder = CutFolder(scratch);
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    quarnet::FolderView view;
    view.ListFolder(folder.string());
    testing::internal::CaptureStderr();
    const TGallerySettings settings;
    MakeGallery(folder.string(), view, {settings, true});
    const std::string said = testing::internal::GetCapturedStderr();
    fs::current_path(here);
    EXPECT_EQ(said, "");
    EXPECT_TRUE(fs::exists(folder / "Thumb" / "t_cut.jpg"));
}

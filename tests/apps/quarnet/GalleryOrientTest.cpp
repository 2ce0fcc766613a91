// quarnet gallery turns JPEG thumbnails upright by their EXIF orientation:
// the eight values, tagged by exiftool, against ImageMagick's -auto-orient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace quarnet::test {
namespace {

namespace fs = std::filesystem;

const std::string Program = QUARNET_PROGRAM;

// Rgb holds three bytes a pixel, rows from the top without padding, so its size must be Width *
// Height * 3; Decode checks this.
struct Pixels {
    int Width = 0;
    int Height = 0;
    std::string Rgb;
};

// A picture as ImageMagick decodes it (with its further arguments), as RGB.
Pixels Decode(const std::string& file, std::vector<std::string> args = {}) {
    // The file stands before the further arguments because convert applies operators such as
    // -resize to pictures already read.
    std::vector<std::string> command = {"/usr/bin/convert", file};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back("ppm:-");
    const ProgramResult r = RunProgram(command);
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    Pixels p;
    std::istringstream in(r.Out);
    std::string magic;
    int maxValue = 0;
    in >> magic >> p.Width >> p.Height >> maxValue;
    // Exactly one whitespace byte parts the header from the binary pixels. Reading on with >>
    // would also swallow pixel bytes that happen to equal a space or newline.
    in.get();
    p.Rgb = r.Out.substr(static_cast<std::size_t>(in.tellg()));
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(p.Rgb.size(), static_cast<std::size_t>(p.Width) * p.Height * 3);
    return p;
}

// Mean absolute difference per channel byte, from 0 to 255. Pictures of different sizes get the
// maximum, so a wrongly sized thumbnail fails the upper limits below.
double MeanDifference(const Pixels& a, const Pixels& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Rgb.size() != b.Rgb.size()) return 255;
    double sum = 0;
    // Through unsigned char, since a signed char would turn 200 into -56 and its distance from 100
    // into 156 instead of 100.
    for (std::size_t i = 0; i < a.Rgb.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(a.Rgb[i]) - static_cast<unsigned char>(b.Rgb[i]));
    return sum / static_cast<double>(a.Rgb.size());
}

// "<td>NAME</td>" row's pixel size and thumbnail size.
struct Row {
    // The -1 values remain when the page has no matching row, so comparisons with real sizes fail.
    int Width = -1, Height = -1, ThumbWidth = -1, ThumbHeight = -1;
};
Row RowOf(const std::string& page, const std::string& name) {
    std::smatch m;
    Row row;
    // The dot matches no line break, so width and height must stand on the line right after the
    // size cell; a row cannot borrow the numbers of a later one.
    const std::regex pattern(
        "<td>" + name +
        "</td>\\r\\n  <td>\\d+ Bytes<br>(\\d+) x (\\d+) Pixel</td>\\r\\n.*?width=\"(\\d+)\" height=\"(\\d+)\"");
    if (std::regex_search(page, m, pattern)) {
        row.Width = std::stoi(m[1]);
        row.Height = std::stoi(m[2]);
        row.ThumbWidth = std::stoi(m[3]);
        row.ThumbHeight = std::stoi(m[4]);
    }
    return row;
}

class GalleryOrient : public ::testing::Test {
protected:
    void SetUp() override {
        // The untagged masters stay in base_, outside the folder the gallery reads; removing base_
        // takes both away.
        base_ = MakeTempFolder("quarnet-orient");
        folder_ = base_ + "/pictures";
        fs::create_directory(folder_);
        // Four quarters of four colours: every turn and mirror looks different.
        for (const auto& [name, size] : {std::pair{"large", "480x320"}, std::pair{"small", "160x100"}}) {
            // Both widths have three digits: "480x320" gives 480, and the red bar ends at x = 480
            // / 2 - 1 = 239.
            const std::string w = std::string(size).substr(0, 3);
            const ProgramResult made =
                RunProgram({"/usr/bin/convert", "-size", size, "xc:white", "-fill", "red", "-draw",
                            "rectangle 0,0 " + std::to_string(std::stoi(w) / 2 - 1) + ",40", "-fill", "blue", "-draw",
                            "rectangle 0,0 30,1000", "-fill", "green", "-draw", "circle 120,70 130,80", "-quality",
                            "95", base_ + "/" + name + ".jpg"});
            ASSERT_EQ(made.ExitCode, 0) << made.Err;
            for (int v = 1; v <= 8; ++v) {
                const std::string tagged = folder_ + "/" + name + std::to_string(v) + ".jpg";
                fs::copy_file(base_ + "/" + name + ".jpg", tagged);
                // -n takes the orientation as a number, not as descriptive text, and
                // -overwrite_original keeps backup copies out of the gallery's folder.
                const ProgramResult tag = RunProgram({"/usr/bin/exiftool", "-q", "-overwrite_original", "-n",
                                                      "-Orientation=" + std::to_string(v), tagged});
                ASSERT_EQ(tag.ExitCode, 0) << "exiftool (libimage-exiftool-perl): " << tag.Err;
            }
        }
    }
    void TearDown() override { RemoveTree(base_); }

    // The language is fixed because RowOf matches words of the page.
    std::string Gallery(std::vector<std::string> args) {
        args.insert(args.begin(), {Program, "gallery", "-q", "--lang", "en"});
        args.push_back(folder_);
        const ProgramResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        return ReadFile(folder_ + "/images.htm");
    }

    std::string base_;
    std::string folder_;
};

TEST_F(GalleryOrient, ThumbnailsAreUprightAsThePeerTurnsThem) {
    const std::string page = Gallery({});
    for (int v = 1; v <= 8; ++v) {
        SCOPED_TRACE("Orientation " + std::to_string(v));
        // Values 5 to 8 include a quarter turn, which exchanges width and height; 1 to 4 keep
        // them.
        const bool swapped = v >= 5;
        // 480 x 320 -> 239 x 159 (two divisions by the square root of 2).
        const std::string name = "large" + std::to_string(v) + ".jpg";
        const Row row = RowOf(page, name);
        EXPECT_EQ(row.Width, swapped ? 320 : 480);
        EXPECT_EQ(row.Height, swapped ? 480 : 320);
        // Dropping the fraction at each division gives 480, 339, 239 and 320, 226, 159.
        EXPECT_EQ(row.ThumbWidth, swapped ? 159 : 239);
        EXPECT_EQ(row.ThumbHeight, swapped ? 239 : 159);
        // Decoded without -auto-orient, so the thumbnail's own pixels must be upright.
        const Pixels ours = Decode(folder_ + "/Thumb/t_" + name);
        // The "!" forces this exact size; a fit that kept the proportions could be a pixel off and
        // count as 255.
        const std::string size = std::to_string(row.ThumbWidth) + "x" + std::to_string(row.ThumbHeight) + "!";
        // Turning comes before resizing, as the size is that of the upright picture.
        const Pixels peer = Decode(folder_ + "/" + name, {"-auto-orient", "-resize", size});
        EXPECT_LT(MeanDifference(ours, peer), 4.0);
        // And not merely alike by chance: the picture as stored differs.
        if (v != 1) {
            // Forced to the same size, so the difference comes from the content and not from the
            // 255 for unequal sizes.
            const Pixels stored = Decode(folder_ + "/" + name, {"-resize", size});
            EXPECT_GT(MeanDifference(ours, stored), 20.0);
        }
        // A small picture is copied with its Exif; its row shows it turned.
        const std::string small = "small" + std::to_string(v) + ".jpg";
        EXPECT_EQ(ReadFile(folder_ + "/Thumb/t_" + small), ReadFile(folder_ + "/" + small));
        const Row copied = RowOf(page, small);
        EXPECT_EQ(copied.Width, swapped ? 100 : 160);
        EXPECT_EQ(copied.Height, swapped ? 160 : 100);
        EXPECT_EQ(copied.ThumbWidth, copied.Width);
        EXPECT_EQ(copied.ThumbHeight, copied.Height);
    }
}

TEST_F(GalleryOrient, NoOrientAndExactKeepThePicturesAsStored) {
    for (const char* option : {"--no-orient", "--exact"}) {
        SCOPED_TRACE(option);
        const std::string page = Gallery({option});
        // A half turn (3) leaves the size alone, so only the pixel comparison can reveal it; 6 and
        // 8 would also change the width from 480 to 320.
        for (const int v : {3, 6, 8}) {
            const std::string name = "large" + std::to_string(v) + ".jpg";
            const Row row = RowOf(page, name);
            EXPECT_EQ(row.Width, 480);
            EXPECT_EQ(row.ThumbWidth, 239);
            const Pixels ours = Decode(folder_ + "/Thumb/t_" + name);
            EXPECT_LT(MeanDifference(ours, Decode(folder_ + "/" + name, {"-resize", "239x159!"})), 4.0);
            EXPECT_EQ(RowOf(page, "small" + std::to_string(v) + ".jpg").Width, 160);
        }
    }
}

}  // namespace
}  // namespace quarnet::test

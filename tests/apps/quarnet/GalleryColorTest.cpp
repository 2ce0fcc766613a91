// quarnet gallery's colour management: JPEG pictures with an embedded ICC
// profile (Adobe RGB, CMYK, grey), CMYK and YCCK with and without Adobe's
// inversion, made by other tools, give thumbnails whose colours are those
// the peers' conversions give.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include "RunProgram.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Jpeg.h"

namespace quarnet::test {
namespace {

namespace fs = std::filesystem;

const std::string Program = QUARNET_PROGRAM;
const std::string Convert = "/usr/bin/convert";
const std::string Vips = "/usr/bin/vips";
const std::string VipsThumbnail = "/usr/bin/vipsthumbnail";
const std::string IccFolder = "/usr/share/color/icc";

// 400 by 300: one division, 282 by 212, so no peer decodes at a reduced scale.
constexpr int ThumbWidth = 282, ThumbHeight = 212;

struct Pixels {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;
};

Pixels FromBitmap(const TBitmap& bitmap) {
    Pixels p{bitmap.GetWidth(), bitmap.GetHeight(), {}};
    for (int y = 0; y < p.Height; ++y)
        for (int x = 0; x < p.Width; ++x) {
            const TColor c = bitmap.GetPixel(x, y);
            p.Rgb.insert(p.Rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return p;
}

// A binary PPM (what the peers write here), scaled by our own scaler to the
// thumbnail's size when it is larger.
Pixels ReadPpm(const std::string& path) {
    const std::string bytes = ReadFile(path);
    // The header's four fields, "#" comments between them skipped.
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else if (bytes[at] == '#') {
            at = bytes.find('\n', at);
        } else {
            const std::size_t end = bytes.find_first_of(" \t\r\n", at);
            fields.push_back(bytes.substr(at, end - at));
            at = end;
        }
    }
    if (fields.size() != 4 || fields[0] != "P6" || fields[3] != "255" || at == std::string::npos) return {};
    const int width = std::stoi(fields[1]), height = std::stoi(fields[2]);
    const std::size_t start = at + 1;
    if (bytes.size() < start + static_cast<std::size_t>(width) * height * 3) return {};
    TBitmap bitmap(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(bytes.data()) + start +
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
            bitmap.SetPixel(x, y, RGB(p[0], p[1], p[2]));
        }
    if (width == ThumbWidth && height == ThumbHeight) return FromBitmap(bitmap);
    TBitmap scaled(ThumbWidth, ThumbHeight, pf24bit);
    scaled.Canvas().StretchDraw(Rect(0, 0, ThumbWidth, ThumbHeight), bitmap);
    return FromBitmap(scaled);
}

Pixels ReadJpegPixels(const std::string& path) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(path);
    return FromBitmap(jpeg.Bitmap());
}

// Mean absolute difference per channel (R, G, B), in levels.
std::array<double, 3> MeanDifference(const Pixels& a, const Pixels& b) {
    std::array<double, 3> sum{};
    if (a.Width != b.Width || a.Height != b.Height || a.Rgb.empty()) return {999, 999, 999};
    for (std::size_t i = 0; i < a.Rgb.size(); ++i) sum[i % 3] += std::abs(int(a.Rgb[i]) - int(b.Rgb[i]));
    const std::size_t pixels = a.Rgb.size() / 3;
    for (double& s : sum) s /= static_cast<double>(pixels);
    return sum;
}

void RunTool(const std::vector<std::string>& args) {
    const ProgramResult r = RunProgram(args);
    ASSERT_EQ(r.ExitCode, 0) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << r.Err;
}

// A CMYK JPEG decoded to its raw samples, and written again by libjpeg as
// YCCK (Adobe's convention, inverted) or as plain CMYK without Adobe's
// marker (0 = no ink), its ICC profile carried over.
struct RawCmyk {
    int Width = 0, Height = 0;
    bool Inverted = false;
    std::vector<std::uint8_t> Samples, Icc;
};

RawCmyk DecodeCmyk(const std::string& path) {
    const std::string bytes = ReadFile(path);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    RawCmyk raw;
    JOCTET* icc = nullptr;
    unsigned iccSize = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) {
        raw.Icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    cinfo.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&cinfo);
    raw.Width = static_cast<int>(cinfo.output_width);
    raw.Height = static_cast<int>(cinfo.output_height);
    raw.Inverted = cinfo.saw_Adobe_marker;
    raw.Samples.resize(static_cast<std::size_t>(raw.Width) * raw.Height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = raw.Samples.data() + static_cast<std::size_t>(cinfo.output_scanline) * raw.Width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return raw;
}

void EncodeCmyk(const RawCmyk& raw, const std::string& path, bool ycck) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(raw.Width);
    cinfo.image_height = static_cast<JDIMENSION>(raw.Height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
    // YCCK is Adobe's own (its marker says so, samples inverted); plain
    // CMYK without the marker holds 0 for no ink.
    cinfo.write_Adobe_marker = ycck ? TRUE : FALSE;
    std::vector<std::uint8_t> samples = raw.Samples;
    if (raw.Inverted != ycck)
        for (auto& s : samples) s = static_cast<std::uint8_t>(255 - s);
    jpeg_start_compress(&cinfo, TRUE);
    if (!raw.Icc.empty()) jpeg_write_icc_profile(&cinfo, raw.Icc.data(), static_cast<unsigned>(raw.Icc.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = samples.data() + static_cast<std::size_t>(cinfo.next_scanline) * raw.Width * 4;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

bool HasIccProfile(const std::string& path) { return ReadFile(path).find("ICC_PROFILE") != std::string::npos; }

class GalleryColor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const std::string& tool : {Convert, Vips, VipsThumbnail})
            if (::access(tool.c_str(), X_OK) != 0) missing_ = tool;
        if (!fs::exists(IccFolder + "/colord/AdobeRGB1998.icc") || !fs::exists(IccFolder + "/Gray.icc"))
            missing_ = IccFolder + " (colord-data, icc-profiles-free)";
        if (!missing_.empty()) return;
        root_ = MakeTempFolder("quarnet-color");
        folder_ = root_ + "/pictures";
        fs::create_directories(folder_);
        MakeFixtures();
    }
    static void TearDownTestSuite() {
        if (!root_.empty()) RemoveTree(root_);
    }
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << missing_ << " is not installed";
    }

    // Smooth colours of a photograph's saturation, so the comparison shows
    // the colour conversion, not the scalers' ways with fine detail.
    static void MakeFixtures() {
        const std::string base = root_ + "/base.png";
        RunTool(
            {Convert, "-size", "400x300", "xc:", "-sparse-color", "Shepards",
             "0,0 red 399,0 yellow 200,150 white 0,299 blue 399,299 green 120,230 magenta 310,80 cyan 270,250 orange",
             "-blur", "0x3", "-modulate", "100,55", base});
        const std::string srgb = IccFolder + "/sRGB.icc";
        RunTool({Convert, base, "-profile", srgb, "-profile", IccFolder + "/colord/AdobeRGB1998.icc", "-quality", "95",
                 folder_ + "/adobe.jpg"});
        // vips brings a CMYK print profile of its own; ImageMagick converts with it.
        RunTool({Vips, "icc_transform", base, root_ + "/vips-cmyk.jpg", "cmyk"});
        RunTool({Convert, root_ + "/vips-cmyk.jpg", root_ + "/cmyk.icc"});
        RunTool({Convert, base, "-profile", srgb, "-profile", root_ + "/cmyk.icc", "-quality", "95",
                 folder_ + "/cmyk-profile.jpg"});
        RunTool({Convert, base, "-colorspace", "CMYK", "-strip", "-quality", "95", folder_ + "/cmyk-adobe.jpg"});
        RunTool({Convert, base, "-colorspace", "Gray", "-profile", IccFolder + "/Gray.icc", "-quality", "95",
                 folder_ + "/gray-profile.jpg"});
        EncodeCmyk(DecodeCmyk(folder_ + "/cmyk-profile.jpg"), folder_ + "/ycck-profile.jpg", true);
        EncodeCmyk(DecodeCmyk(folder_ + "/cmyk-adobe.jpg"), folder_ + "/ycck-adobe.jpg", true);
        EncodeCmyk(DecodeCmyk(folder_ + "/cmyk-adobe.jpg"), folder_ + "/cmyk-plain.jpg", false);
        EncodeCmyk(DecodeCmyk(folder_ + "/cmyk-profile.jpg"), folder_ + "/cmyk-plain-profile.jpg", false);
        RunTool({Convert, base, "-quality", "95", folder_ + "/srgb.jpg"});

        // The peers' thumbnails: vipsthumbnail (told to give sRGB), vips's
        // own conversion scaled by our scaler, and ImageMagick's conversion
        // of profile-less CMYK.
        for (const char* name : {"adobe", "cmyk-profile", "gray-profile", "ycck-profile"}) {
            RunTool({VipsThumbnail, folder_ + "/" + name + ".jpg", "--size", "282x212!", "--export-profile", "srgb",
                     "-o", root_ + "/" + name + "-vipsthumbnail.ppm"});
            RunTool({Vips, "icc_transform", folder_ + "/" + name + ".jpg", root_ + "/" + name + "-vips.ppm", "srgb",
                     "--embedded"});
        }
        RunTool({Convert, folder_ + "/cmyk-adobe.jpg", "-colorspace", "sRGB", "-resize", "282x212!",
                 root_ + "/cmyk-adobe-magick.ppm"});
        RunTool({Program, "gallery", "-q", "--lang", "en", folder_});
        RunTool({Program, "gallery", "-q", "--lang", "en", "--no-color", "--thumb-dir", "Plain", folder_});
    }

    static std::string Thumb(const std::string& name, const std::string& dir = "Thumb") {
        return folder_ + "/" + dir + "/t_" + name + ".jpg";
    }
    static std::string Peer(const std::string& name) { return root_ + "/" + name; }

    static std::string missing_, root_, folder_;
};
std::string GalleryColor::missing_, GalleryColor::root_, GalleryColor::folder_;

TEST_F(GalleryColor, ThumbnailsHaveThePeersColours) {
    struct Case {
        const char* Picture;
        const char* Reference;
        double Limit;  // mean levels per channel
    };
    // vipsthumbnail's CMYK road lands about 3 levels of red away from both
    // vips's own conversion and ImageMagick's; those two are held to 2.
    const Case cases[] = {
        {"adobe", "adobe-vipsthumbnail.ppm", 2},
        {"adobe", "adobe-vips.ppm", 2},
        {"gray-profile", "gray-profile-vipsthumbnail.ppm", 2},
        {"cmyk-profile", "cmyk-profile-vips.ppm", 2},
        {"cmyk-profile", "cmyk-profile-vipsthumbnail.ppm", 3.5},
        {"ycck-profile", "ycck-profile-vips.ppm", 2},
        {"cmyk-plain-profile", "cmyk-profile-vips.ppm", 2},
        {"ycck-profile", "ycck-profile-vipsthumbnail.ppm", 3.5},
        {"cmyk-adobe", "cmyk-adobe-magick.ppm", 2},
        {"ycck-adobe", "cmyk-adobe-magick.ppm", 2},
        {"cmyk-plain", "cmyk-adobe-magick.ppm", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Picture) + " against " + c.Reference);
        const Pixels ours = ReadJpegPixels(Thumb(c.Picture));
        ASSERT_EQ(ours.Width, ThumbWidth);
        const Pixels peer = ReadPpm(Peer(c.Reference));
        ASSERT_EQ(peer.Width, ThumbWidth);
        const auto difference = MeanDifference(ours, peer);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_LE(difference[channel], c.Limit) << "channel "
                                                    << "RGB"[channel];
    }
}

TEST_F(GalleryColor, ConvertedThumbnailsCarryNoProfile) {
    for (const char* name : {"adobe", "cmyk-profile", "ycck-profile", "cmyk-plain-profile", "gray-profile"}) {
        ASSERT_TRUE(HasIccProfile(folder_ + "/" + name + ".jpg")) << name;
        EXPECT_FALSE(HasIccProfile(Thumb(name))) << name;
    }
}

TEST_F(GalleryColor, NoColorKeepsTheStoredValuesAndPicturesWithoutProfileAreUntouched) {
    // Adobe RGB values shown as sRGB are visibly duller: --no-color keeps them so.
    const auto apart = MeanDifference(ReadJpegPixels(Thumb("adobe")), ReadJpegPixels(Thumb("adobe", "Plain")));
    EXPECT_GT(apart[0] + apart[1] + apart[2], 6.0);
    // Without a profile there is nothing to convert: the same bytes.
    for (const char* name : {"srgb", "cmyk-adobe", "cmyk-plain", "ycck-adobe"})
        EXPECT_EQ(ReadFile(Thumb(name)), ReadFile(Thumb(name, "Plain"))) << name;
}

}  // namespace
}  // namespace quarnet::test

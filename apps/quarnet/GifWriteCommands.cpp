// quarnet gif render / gif encode: the codec's writing side as tools.
//
//   gif render FILE -o OUT.bmp   the rendered bitmap, as the thumbnail maker gets it
//   gif encode IN -o OUT.gif [--reduction NAME] [--dither NAME] [--interlace] [--rle]
//                                a BMP, JPEG or GIF picture imported and written
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "Commands.h"
#include "gif/ColorReduction.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/files/Files.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

namespace quarnet::cli {
namespace {

const std::map<std::string, TReductionMethod> ReductionNames = {
    {"none", rdNone},           {"system20", rdSystem20},         {"halftone256", rdHalftone256},
    {"gray4", rdSystemGray4},   {"monochrome", rdMonochrome},     {"grayramp256", rdGrayRamp256},
    {"netscape", rdNetscapeCube}, {"quantize", rdQuantize},       {"quantize-system", rdQuantizeSystem},
};

const std::map<std::string, TDitherMethod> DitherNames = {
    {"nearest", dtNearest}, {"floyd-steinberg", dtFloydSteinberg}, {"stucki", dtStucki},
    {"sierra", dtSierra},   {"jajuni", dtJaJuNi},                  {"steve-arche", dtSteveArche},
    {"burkes", dtBurkes},
};

template <class T>
std::vector<std::string> Keys(const std::map<std::string, T>& names) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : names) keys.push_back(key);
    return keys;
}

// Runs a tool, turning any error into one line on stderr.
template <class Job>
int Guarded(Job job) {
    try {
        job();
        return ExitOk;
    } catch (const std::exception& e) {
        std::cerr << "quarnet: " << e.what() << "\n";
        return ExitFailure;
    }
}

struct RenderOptions {
    std::string File;
    std::string Output;
};

struct EncodeOptions {
    std::string Input;
    std::string Output;
    std::string Reduction = "netscape";
    std::string Dither = "nearest";
    int QuantizeBits = GIFDefaultQuantizeBits;
    bool Interlace = false;
    bool RunLength = false;
};

// Writes onto a file that replaces its target once whole: the BMP goes to
// the file as it is made, so a screen-sized picture is not held a second
// time as the file's bytes, and a failed write leaves the old file.
class ReplacingStream : public TStream {
public:
    explicit ReplacingStream(files::ReplacingFile& file) : file_(file) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        file_.Write(buffer, static_cast<std::size_t>(count));
        position_ += count;
        return count;
    }
    // Written front to back: only where it stands can be asked.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        if (offset != 0 && !(origin == soBeginning && offset == position_))
            throw EStreamError("Stream seek not supported");
        return position_;
    }

private:
    files::ReplacingFile& file_;
    std::int64_t position_ = 0;
};

// Gathers the small writes of the GIF writer (a sub-block at a time) into
// few system calls.
class BufferedStream : public TStream {
public:
    explicit BufferedStream(TStream& target) : target_(target) {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (fill_ + count > static_cast<std::int64_t>(sizeof buffer_)) Flush();
        if (count >= static_cast<std::int64_t>(sizeof buffer_)) {
            target_.WriteBuffer(bytes, count);
        } else {
            std::memcpy(buffer_ + fill_, bytes, static_cast<std::size_t>(count));
            fill_ += count;
        }
        written_ += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        if (offset != 0 && !(origin == soBeginning && offset == written_))
            throw EStreamError("Stream seek not supported");
        return written_;
    }
    void Flush() {
        if (fill_ > 0) target_.WriteBuffer(buffer_, fill_);
        fill_ = 0;
    }

private:
    TStream& target_;
    std::uint8_t buffer_[16384];
    std::int64_t fill_ = 0;
    std::int64_t written_ = 0;
};

// Whether the file is read as a bitmap (its extension's kind is TBitmap).
bool IsBitmapFile(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const TFileFormat* format = TPicture::FindFileFormat(fileName.substr(dot));
    if (format == nullptr) return false;
    const auto graphic = format->Create();
    return dynamic_cast<TBitmap*>(graphic.get()) != nullptr;
}

// An uncompressed 24-bit BMP file goes into the image from where the file's
// pixels are, without a bitmap of them; false (nothing done) for any other.
bool ImportTrueColorBMP(const std::string& fileName, TGIFImage& image) {
    if (!IsBitmapFile(fileName)) return false;
    const TFileView file(fileName);
    quarnet::BmpRows bmp;
    if (!quarnet::ViewBMP24(file.Data(), file.Size(), bmp)) return false;
    TTrueColorRows rows;
    rows.Width = bmp.Width;
    rows.Height = bmp.Height;
    rows.Top = bmp.Top;
    rows.Stride = bmp.Stride;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // The mapping waits on the file's pages more than on arithmetic: a few
    // cores share it.
    frame->AssignTrueColor(rows, static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
    image.AppendFrame(frame.release());
    return true;
}

void Render(const RenderOptions& options) {
    TGIFImage image;
    image.LoadFromFile(options.File);
    TBitmap bitmap;
    bitmap.Assign(image);
    if (bitmap.GetEmpty()) throw EInvalidGraphic("The GIF picture has no frame to render");
    files::ReplacingFile file(options.Output);
    ReplacingStream stream(file);
    bitmap.SaveToStream(stream);
    file.Commit();
}

void Encode(const EncodeOptions& options) {
    TGIFImage image;
    image.ReductionMethod = ReductionNames.at(options.Reduction);
    image.DitherMethod = DitherNames.at(options.Dither);
    image.QuantizeBits = options.QuantizeBits;
    if (options.RunLength) image.DataCoding = cdRLE;
    if (!ImportTrueColorBMP(options.Input, image)) {
        TPicture picture;
        picture.LoadFromFile(options.Input);
        // An empty file loads as an empty bitmap, a GIF file may hold no frame:
        // written out, either gives a file other readers refuse.
        if (picture.Graphic() == nullptr || picture.Graphic()->GetEmpty())
            throw EInvalidGraphic(options.Input + " holds no picture to encode");
        if (auto* gif = dynamic_cast<TGIFImage*>(picture.Graphic())) {
            image.Assign(*gif);
        } else if (auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic())) {
            image.Assign(*bitmap);
        } else if (picture.Graphic() != nullptr) {
            image.Assign(*picture.Graphic());
        }
    }
    if (options.Interlace)
        for (int i = 0; i < image.FrameCount(); ++i) image.Frame(i)->DescriptorFlags |= 0x40;
    // Written as it is made; the old file stays until the new one is whole.
    files::ReplacingFile file(options.Output);
    ReplacingStream stream(file);
    BufferedStream buffered(stream);
    image.SaveToStream(buffered);
    buffered.Flush();
    file.Commit();
}

}  // namespace

void AddGifWriteCommands(CLI::App& gif, int& exitCode) {
    auto render = std::make_shared<RenderOptions>();
    auto* renderCommand = gif.add_subcommand("render", "Write the rendered first frame of a GIF picture as a BMP file");
    renderCommand->add_option("FILE", render->File, "The GIF picture")->required()->check(CLI::ExistingFile);
    renderCommand->add_option("-o,--output", render->Output, "The BMP file to write")->required();
    renderCommand->callback([render, &exitCode] { exitCode = Guarded([&] { Render(*render); }); });

    auto encode = std::make_shared<EncodeOptions>();
    auto* encodeCommand =
        gif.add_subcommand("encode", "Import a BMP, JPEG or GIF picture and write it as a GIF file");
    encodeCommand->add_option("IN", encode->Input, "The picture to import")->required()->check(CLI::ExistingFile);
    encodeCommand->add_option("-o,--output", encode->Output, "The GIF file to write")->required();
    encodeCommand->add_option("--reduction", encode->Reduction, "Colour reduction for true-colour pictures")
        ->check(CLI::IsMember(Keys(ReductionNames)))
        ->capture_default_str();
    encodeCommand->add_option("--dither", encode->Dither, "Dither method of the reduction")
        ->check(CLI::IsMember(Keys(DitherNames)))
        ->capture_default_str();
    encodeCommand->add_option("--quantize-bits", encode->QuantizeBits, "Colours of --reduction quantize: 2^bits")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    encodeCommand->add_flag("--interlace", encode->Interlace, "Write the frames interlaced");
    encodeCommand->add_flag("--rle", encode->RunLength, "Run-length coding instead of LZW");
    encodeCommand->callback([encode, &exitCode] { exitCode = Guarded([&] { Encode(*encode); }); });
}

}  // namespace quarnet::cli

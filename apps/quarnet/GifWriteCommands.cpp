// quarnet gif render / gif encode: the codec's writing side as tools.
//
//   gif render FILE -o OUT.bmp   the rendered bitmap, as the thumbnail maker gets it
//   gif encode IN -o OUT.gif [--reduction NAME] [--dither NAME] [--interlace] [--rle]
//                                a BMP, JPEG or GIF picture imported and written
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Commands.h"
#include "ToolFiles.h"
#include "gif/ColorReduction.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Exceptions.h"
#include "platform/files/FileIO.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

namespace quarnet::cli {
namespace {

const std::map<std::string, TReductionMethod> ReductionNames = {
    {"none", rdNone},
    {"system20", rdSystem20},
    {"halftone256", rdHalftone256},
    {"gray4", rdSystemGray4},
    {"monochrome", rdMonochrome},
    {"grayramp256", rdGrayRamp256},
    {"netscape", rdNetscapeCube},
    {"quantize", rdQuantize},
    {"quantize-system", rdQuantizeSystem},
};

const std::map<std::string, TDitherMethod> DitherNames = {
    {"nearest", dtNearest}, {"floyd-steinberg", dtFloydSteinberg}, {"stucki", dtStucki}, {"sierra", dtSierra},
    {"jajuni", dtJaJuNi},   {"steve-arche", dtSteveArche},         {"burkes", dtBurkes},
};

template <class T>
std::vector<std::string> Keys(const std::map<std::string, T>& names) {
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const auto& [key, value] : names) keys.push_back(key);
    return keys;
}

// A picture read with damage (cut short, corrupt data) still gives its
// output, but the user hears of it, as gif info and the gallery tell it:
// each different warning of the readers once, after the output is written
// (a hostile file may repeat one for every frame; an error says enough).
class InputWarnings {
public:
    // Set before any image is made: an image takes the handler it finds.
    explicit InputWarnings(std::string fileName) : fileName_(std::move(fileName)) {
        GIFDefaultWarningHandler = [this](const void*, int, const std::string& message) { Add(message); };
        SetJpegWarningHook([this](const std::string& message) { Add(message); });
    }
    ~InputWarnings() {
        GIFDefaultWarningHandler = nullptr;
        SetJpegWarningHook(nullptr);
    }
    InputWarnings(const InputWarnings&) = delete;
    InputWarnings& operator=(const InputWarnings&) = delete;
    void Tell() const {
        for (const std::string& message : told_)
            std::cerr << "quarnet: " << fileName_ << ": warning: " << message << "\n";
    }

private:
    void Add(const std::string& message) {
        if (std::find(told_.begin(), told_.end(), message) == told_.end()) told_.push_back(message);
    }
    std::string fileName_;
    std::vector<std::string> told_;
};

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

// The kind of picture the file holds: by its extension, or, for a name
// without a known one (a pipe, standard input), by its first bytes.
const TFileFormat* FormatOf(const std::string& fileName, const std::vector<std::uint8_t>* bytes) {
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        if (const TFileFormat* format = TPicture::FindFileFormat(fileName.substr(dot))) return format;
    if (bytes == nullptr) return nullptr;
    const auto starts = [bytes](std::initializer_list<std::uint8_t> magic) {
        return bytes->size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes->begin());
    };
    if (starts({'B', 'M'})) return TPicture::FindFileFormat("bmp");
    if (starts({'G', 'I', 'F', '8'})) return TPicture::FindFileFormat("gif");
    if (starts({0xFF, 0xD8, 0xFF})) return TPicture::FindFileFormat("jpg");
    return nullptr;
}

bool IsBitmapFormat(const TFileFormat* format) {
    if (format == nullptr) return false;
    const auto graphic = format->Create();
    return dynamic_cast<TBitmap*>(graphic.get()) != nullptr;
}

bool IsRegularFile(const std::string& fileName) {
    return quarnet::files::FactsOf(fileName).Kind == quarnet::files::EntryKind::Regular;
}

// An uncompressed 24-bit BMP file goes into the image from where its pixels
// are, without a bitmap of them; false (nothing done) for any other.
bool ImportTrueColorBMP(const std::uint8_t* data, std::size_t size, TGIFImage& image) {
    quarnet::BmpRows bmp;
    if (!quarnet::ViewBMP24(data, size, bmp)) return false;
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

// A BMP file on disk is read where it lies (mapped); cut short meanwhile,
// its pixels are not trusted.
bool ImportMappedBMP(const std::string& fileName, TGIFImage& image) {
    if (!IsRegularFile(fileName) || !IsBitmapFormat(FormatOf(fileName, nullptr))) return false;
    const TFileView file(fileName);
    const bool imported = ImportTrueColorBMP(file.Data(), file.Size(), image);
    if (file.Cut()) throw EInOutError(fileName + ": cannot read: the file was cut short while it was read", EIO);
    return imported;
}

void Import(const std::string& fileName, TGIFImage& image) {
    if (ImportMappedBMP(fileName, image)) return;
    const std::vector<std::uint8_t> bytes = ReadInput(fileName);
    const TFileFormat* format = FormatOf(fileName, &bytes);
    if (format == nullptr) throw EInvalidGraphic(fileName + " is no BMP, GIF or JPEG picture");
    if (IsBitmapFormat(format) && ImportTrueColorBMP(bytes.data(), bytes.size(), image)) return;
    const auto graphic = format->Create();
    TReadOnlyMemoryStream stream(bytes.data(), bytes.size());
    graphic->LoadFromStream(stream);
    // An empty file loads as an empty bitmap, a GIF file may hold no frame:
    // written out, either gives a file other readers refuse.
    if (graphic->GetEmpty()) throw EInvalidGraphic(fileName + " holds no picture to encode");
    if (auto* gif = dynamic_cast<TGIFImage*>(graphic.get())) {
        image.Assign(*gif);
    } else if (auto* bitmap = dynamic_cast<TBitmap*>(graphic.get())) {
        image.Assign(*bitmap);
    } else {
        image.Assign(*graphic);
    }
}

void Render(const RenderOptions& options) {
    const InputWarnings warnings(options.File);
    TGIFImage image;
    const std::vector<std::uint8_t> bytes = ReadInput(options.File);
    TReadOnlyMemoryStream input(bytes.data(), bytes.size());
    image.LoadFromStream(input);
    TBitmap bitmap;
    bitmap.Assign(image);
    if (bitmap.GetEmpty()) throw EInvalidGraphic("The GIF picture has no frame to render");
    files::ReplacingFile file(options.Output);
    ReplacingStream stream(file);
    bitmap.SaveToStream(stream);
    file.Commit();
    warnings.Tell();
}

void Encode(const EncodeOptions& options) {
    const InputWarnings warnings(options.Input);
    TGIFImage image;
    image.ReductionMethod = ReductionNames.at(options.Reduction);
    image.DitherMethod = DitherNames.at(options.Dither);
    image.QuantizeBits = options.QuantizeBits;
    if (options.RunLength) image.DataCoding = cdRLE;
    Import(options.Input, image);
    if (options.Interlace)
        for (int i = 0; i < image.FrameCount(); ++i) image.Frame(i)->DescriptorFlags |= 0x40;
    // Written as it is made; the old file stays until the new one is whole.
    files::ReplacingFile file(options.Output);
    ReplacingStream stream(file);
    BufferedStream buffered(stream);
    image.SaveToStream(buffered);
    buffered.Flush();
    file.Commit();
    warnings.Tell();
}

// Runs a tool whose output must not be its input: that is a usage error.
template <class Job>
int GuardedOutput(const std::string& input, const std::string& output, Job job) {
    if (const auto fault = OutputOnInput(input, output)) {
        std::cerr << "quarnet: " << *fault << "\n";
        return ExitUsage;
    }
    return Guarded(job);
}

}  // namespace

void AddGifWriteCommands(CLI::App& gif, int& exitCode) {
    auto render = std::make_shared<RenderOptions>();
    auto* renderCommand = gif.add_subcommand("render", "Write the rendered first frame of a GIF picture as a BMP file");
    renderCommand->add_option("FILE", render->File, "The GIF picture")->required()->check(CLI::ExistingFile);
    renderCommand->add_option("-o,--output", render->Output, "The BMP file to write")->required();
    renderCommand->callback(
        [render, &exitCode] { exitCode = GuardedOutput(render->File, render->Output, [&] { Render(*render); }); });

    auto encode = std::make_shared<EncodeOptions>();
    auto* encodeCommand = gif.add_subcommand("encode", "Import a BMP, JPEG or GIF picture and write it as a GIF file");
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
    encodeCommand->callback(
        [encode, &exitCode] { exitCode = GuardedOutput(encode->Input, encode->Output, [&] { Encode(*encode); }); });
}

}  // namespace quarnet::cli

#include "platform/graphics/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

// jpeglib.h wants size_t and FILE declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/ColorProfile.h"
#include "platform/graphics/Stream.h"

// How libjpeg's errors reach C++.
//
// libjpeg reports a fatal error through error_exit, which must not return.
// Throwing from it would unwind through libjpeg's C frames, which is only
// sound if the whole path is built with -fexceptions; we do not rely on that.
// Instead error_exit longjmps back to a setjmp in one of the small functions
// below (RunDecompress, RunCompress). Between its setjmp and its last libjpeg
// call each of them holds only trivially destructible state (libjpeg's
// structs, plain pointers and numbers, all in a Job struct owned by the
// caller), so the jump never skips a destructor. Everything with a destructor
// (the bitmap, the byte vector, the exception) lives in the C++ callers and
// is made either before the call or after it returns. Memory libjpeg took is
// released by jpeg_destroy_* on both roads; the one malloc'd block of the
// memory destination is freed by the caller.
namespace {
struct ErrorManager {
    jpeg_error_mgr Pub;  // first, so a j_common_ptr's err casts to us
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void OnErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->Message);
    std::longjmp(manager->Jump, 1);
}

std::function<void(const std::string&)>& WarningHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Warnings (level -1: corrupt data, premature end) are counted, told to the
// warning hook when one is set, and the picture is decoded as far as it
// goes; trace messages are dropped. Nothing is ever printed here.
void OnEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    cinfo->err->num_warnings++;
    if (!WarningHook()) return;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    try {
        WarningHook()(text);
    } catch (...) {
        // Nothing may unwind through libjpeg; a hook that fails tells nothing.
    }
}

void OnOutputMessage(j_common_ptr) {}

void InstallErrorManager(ErrorManager& manager) {
    jpeg_std_error(&manager.Pub);
    manager.Pub.error_exit = OnErrorExit;
    manager.Pub.emit_message = OnEmitMessage;
    manager.Pub.output_message = OnOutputMessage;
    manager.Message[0] = '\0';
}

constexpr int kMaxComment = 65533;  // a COM segment's payload

// A decoding's colour management, owned by the C++ caller.
struct ColorJob {
    const quarnet::ColorManager* Manager = nullptr;
    std::shared_ptr<const quarnet::ColorTransform> Transform;
    // An RGB or grey picture drawn smaller: its transform is left for the
    // caller to apply to the drawing (far fewer pixels, as the peers do);
    // Deferred then says it was, for rows of DeferredLayout.
    bool DeferRgb = false;
    bool Deferred = false;
    quarnet::DecodedLayout DeferredLayout = quarnet::DecodedLayout::Bgr;
};

// The transform for an embedded profile, or null; nothing may unwind
// through libjpeg, so a manager that fails counts as no profile.
const quarnet::ColorTransform* PickTransform(ColorJob& colors, const std::uint8_t* icc, unsigned size,
                                             quarnet::DecodedLayout layout) noexcept {
    try {
        colors.Transform = colors.Manager->FromProfile(icc, size, layout);
    } catch (...) {
        colors.Transform.reset();
    }
    return colors.Transform.get();
}

// A progressive file can repeat its scans without end, each one a pass
// over the whole picture: past this many the picture is refused instead of
// taking minutes. Real encoders write a dozen or so. A very large picture
// gets fewer, down to 32, so that its passes stay about as long as 100 of
// a 4096 x 4096 one (about a second).
constexpr std::uint64_t kMaxScans = 100;
constexpr std::uint64_t kMinScanLimit = 32;
constexpr std::uint64_t kScanPixels = std::uint64_t{1} << 33;

std::uint64_t ScanLimit(std::uint64_t pixels) {
    return std::clamp<std::uint64_t>(kScanPixels / std::max<std::uint64_t>(pixels, 1), kMinScanLimit, kMaxScans);
}

struct ScanMonitor {
    jpeg_progress_mgr Pub;  // first, so cinfo->progress casts to us
    ErrorManager* Errors;
};

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    const std::uint64_t limit =
        ScanLimit(static_cast<std::uint64_t>(decompress->image_width) * decompress->image_height);
    if (decompress->input_scan_number <= 0 || static_cast<std::uint64_t>(decompress->input_scan_number) <= limit)
        return;
    ErrorManager* errors = reinterpret_cast<ScanMonitor*>(cinfo->progress)->Errors;
    std::snprintf(errors->Message, sizeof errors->Message,
                  "Progressive JPEG image has more than %u scans: refused as damaged", static_cast<unsigned>(limit));
    std::longjmp(errors->Jump, 1);
}

// Plain data shared between a C++ caller and RunDecompress.
struct DecodeJob {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    // When set, the bytes come from this file instead, read as libjpeg asks.
    TFileStream* File = nullptr;
    bool HeaderOnly = false;
    bool Grayscale = false;
    int ScaleEighths = 8;  // decoding scale in eighths: 8 is full scale
    // Called once the output size is known; gives the top row of a 24-bit
    // B, G, R buffer of *bandRows rows (the whole height, or fewer to decode
    // in bands) and its row stride, or null (the callee keeps why).
    std::uint8_t* (*Allocate)(void* context, int width, int height, int* rowBytes, int* bandRows) noexcept = nullptr;
    // Called, when set, each time the buffer holds a band: picture rows
    // [first, first + count) from the buffer's top row. False stops the
    // decoding (the callee keeps why).
    bool (*Flush)(void* context, int first, int count) noexcept = nullptr;
    void* Context = nullptr;
    // When set, an embedded ICC profile turns the rows into sRGB.
    ColorJob* Colors = nullptr;
    // Results.
    int Width = 0;
    int Height = 0;
    // What decoding keeps besides its rows: the whole picture's
    // coefficients when the scans must all be read first.
    bool WholeImageBuffer = false;
    std::uint64_t BufferBytes = 0;
    int Warnings = 0;
    bool AllocationFailed = false;
    bool Stopped = false;
    char Comment[kMaxComment + 1] = {};
    int CommentLength = 0;
    char Message[JMSG_LENGTH_MAX] = {};
};

// A libjpeg source that reads a file as far as libjpeg asks, the memory
// source's way at the end (a fake EOI after a warning; an empty file fails).
struct FileSource {
    jpeg_source_mgr Pub;  // first, so cinfo->src casts to us
    TFileStream* File;
    bool StartOfFile;
    JOCTET Buffer[4096];
};

void FileSourceInit(j_decompress_ptr) {}
void FileSourceTerm(j_decompress_ptr) {}

boolean FileSourceFill(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    const std::int64_t got = source->File->Read(source->Buffer, static_cast<std::int64_t>(sizeof source->Buffer));
    if (got <= 0) {
        if (source->StartOfFile) {
            cinfo->err->msg_code = JERR_INPUT_EMPTY;
            (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
        }
        cinfo->err->msg_code = JWRN_JPEG_EOF;
        (*cinfo->err->emit_message)(reinterpret_cast<j_common_ptr>(cinfo), -1);
        source->Buffer[0] = 0xFF;
        source->Buffer[1] = JPEG_EOI;
        source->Pub.next_input_byte = source->Buffer;
        source->Pub.bytes_in_buffer = 2;
        return TRUE;
    }
    source->StartOfFile = false;
    source->Pub.next_input_byte = source->Buffer;
    source->Pub.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void FileSourceSkip(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FileSourceFill(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void InstallFileSource(j_decompress_ptr cinfo, FileSource& source, TFileStream* file) {
    source.Pub.init_source = FileSourceInit;
    source.Pub.fill_input_buffer = FileSourceFill;
    source.Pub.skip_input_data = FileSourceSkip;
    source.Pub.resync_to_restart = jpeg_resync_to_restart;
    source.Pub.term_source = FileSourceTerm;
    source.Pub.bytes_in_buffer = 0;
    source.Pub.next_input_byte = nullptr;
    source.File = file;
    source.StartOfFile = true;
    cinfo->src = &source.Pub;
}

inline std::uint8_t Mul255(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// The steps of RunDecompress. Each runs inside its setjmp and holds only
// trivially destructible state, so a libjpeg error may jump out of any.

// Reads the header: the picture's size, what decoding it keeps in memory
// and its first comment.
void ReadHeader(jpeg_decompress_struct& cinfo, DecodeJob& job, bool manageColors) {
    jpeg_save_markers(&cinfo, JPEG_COM, kMaxComment);
    if (manageColors) jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);  // ICC_PROFILE chunks
    jpeg_read_header(&cinfo, TRUE);
    job.Width = static_cast<int>(cinfo.image_width);
    job.Height = static_cast<int>(cinfo.image_height);
    job.WholeImageBuffer = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    if (job.WholeImageBuffer)
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& component = cinfo.comp_info[c];
            const auto round = [](std::uint64_t n, std::uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
            job.BufferBytes += round(component.width_in_blocks, static_cast<std::uint64_t>(component.h_samp_factor)) *
                               round(component.height_in_blocks, static_cast<std::uint64_t>(component.v_samp_factor)) *
                               sizeof(JBLOCK);
        }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_COM) continue;
        job.CommentLength = static_cast<int>(std::min<unsigned>(m->data_length, kMaxComment));
        std::memcpy(job.Comment, m->data, static_cast<std::size_t>(job.CommentLength));
        break;
    }
}

// How the decoded rows look before they reach the bitmap.
struct DecodeShape {
    bool Cmyk = false;
    // Adobe writes CMYK inverted (0 = full ink); others write it plain.
    bool Inverted = false;
    // The embedded profile's transform into sRGB, or null.
    const quarnet::ColorTransform* Transform = nullptr;
};

// The transform of the picture's embedded profile, or null (none, or the
// caller converts RGB rows itself later).
const quarnet::ColorTransform* ProfileTransform(jpeg_decompress_struct& cinfo, ColorJob& colors,
                                                const DecodeShape& shape) {
    JOCTET* icc = nullptr;
    unsigned iccSize = 0;
    if (!jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) return nullptr;
    using quarnet::DecodedLayout;
    const DecodedLayout layout = shape.Cmyk ? (shape.Inverted ? DecodedLayout::CmykInverted : DecodedLayout::Cmyk)
                                 : cinfo.jpeg_color_space == JCS_GRAYSCALE ? DecodedLayout::Gray
                                                                           : DecodedLayout::Bgr;
    const quarnet::ColorTransform* transform = PickTransform(colors, icc, iccSize, layout);
    std::free(icc);
    if (transform != nullptr && !shape.Cmyk && colors.DeferRgb) {
        colors.Deferred = true;
        colors.DeferredLayout = layout;
        return nullptr;  // decoded as without a profile
    }
    return transform;
}

// Full scale unless asked otherwise, best quality; the output colour space
// for the shape: BGR rows go straight into pf24bit scan lines.
void SetDecoding(jpeg_decompress_struct& cinfo, const DecodeJob& job, const DecodeShape& shape) {
    cinfo.scale_num = job.ScaleEighths == 8 ? 1 : static_cast<unsigned>(job.ScaleEighths);
    cinfo.scale_denom = job.ScaleEighths == 8 ? 1 : 8;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    const bool grayOut =
        (job.Grayscale && !shape.Cmyk) || (shape.Transform != nullptr && cinfo.jpeg_color_space == JCS_GRAYSCALE);
    if (shape.Cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else if (grayOut)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = JCS_EXT_BGR;
}

// The caller's buffer of bandRows rows, handed on band by band.
struct Bands {
    DecodeJob* Job;
    std::uint8_t* Top;
    int RowBytes;
    JDIMENSION Rows;
    JDIMENSION Start = 0;  // picture row at the buffer's top

    std::uint8_t* RowAt(JDIMENSION y) const {
        return Top + static_cast<std::size_t>(y - Start) * static_cast<std::size_t>(RowBytes);
    }
    // Hands a full band (or the last rows) on; false when the callee stopped.
    bool Flush(const jpeg_decompress_struct& cinfo) noexcept {
        const JDIMENSION done = cinfo.output_scanline;
        if (done - Start < Rows && done < cinfo.output_height) return true;
        const bool more =
            Job->Flush == nullptr || Job->Flush(Job->Context, static_cast<int>(Start), static_cast<int>(done - Start));
        Start = done;
        return more;
    }
};

// BGR rows, decoded in batches straight into the buffer; false when the
// callee stopped.
bool DecodeBgrRows(jpeg_decompress_struct& cinfo, Bands& bands, const quarnet::ColorTransform* transform) {
    const JDIMENSION width = cinfo.output_width;
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    JSAMPARRAY scratch = nullptr;  // a row's decoded pixels while the transform writes them back
    if (transform != nullptr)
        scratch = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 3, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        const JDIMENSION n = std::min({kBatch, cinfo.output_height - y, bands.Rows - (y - bands.Start)});
        for (JDIMENSION i = 0; i < n; ++i) rows[i] = bands.RowAt(y + i);
        jpeg_read_scanlines(&cinfo, rows, n);
        for (JDIMENSION row = y; transform != nullptr && row < cinfo.output_scanline; ++row) {
            std::memcpy(scratch[0], bands.RowAt(row), static_cast<std::size_t>(width) * 3);
            transform->Convert(scratch[0], bands.RowAt(row), static_cast<int>(width));
        }
        if (!bands.Flush(cinfo)) return false;
    }
    return true;
}

// Gray or CMYK rows, one at a time, turned into B, G, R (through the
// profile when there is one); false when the callee stopped.
bool DecodeConvertedRows(jpeg_decompress_struct& cinfo, Bands& bands, const DecodeShape& shape, bool grayscale) {
    const JDIMENSION width = cinfo.output_width;
    const int components = cinfo.output_components;
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 width * static_cast<JDIMENSION>(components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* out = bands.RowAt(cinfo.output_scanline);
        if (jpeg_read_scanlines(&cinfo, line, 1) != 1) continue;
        const std::uint8_t* in = line[0];
        if (shape.Transform != nullptr) shape.Transform->Convert(in, out, static_cast<int>(width));
        for (JDIMENSION x = 0; shape.Transform == nullptr && x < width; ++x, out += 3) {
            std::uint8_t b, g, r;
            if (components == 1) {
                b = g = r = in[x];
            } else {
                const std::uint8_t* p = in + std::size_t{x} * 4;
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                if (!shape.Inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                r = Mul255(c, k), g = Mul255(m, k), b = Mul255(y, k);
                if (grayscale) b = g = r = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29 + 128) >> 8);
            }
            out[0] = b, out[1] = g, out[2] = r;
        }
        if (!bands.Flush(cinfo)) return false;
    }
    return true;
}

// Decodes job.Data; false with job.Message set when libjpeg fails.
bool RunDecompress(DecodeJob& job) {
    // Zeroed so that jpeg_destroy_* is safe even if creation itself fails.
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager errors;
    InstallErrorManager(errors);
    cinfo.err = &errors.Pub;
    if (setjmp(errors.Jump)) {
        std::memcpy(job.Message, errors.Message, sizeof job.Message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    ScanMonitor monitor{};
    monitor.Pub.progress_monitor = OnProgress;
    monitor.Errors = &errors;
    cinfo.progress = &monitor.Pub;
    FileSource fileSource;
    if (job.File != nullptr)
        InstallFileSource(&cinfo, fileSource, job.File);
    else
        jpeg_mem_src(&cinfo, job.Data, static_cast<unsigned long>(job.Size));
    const bool manageColors = job.Colors != nullptr && !job.HeaderOnly && !job.Grayscale;
    ReadHeader(cinfo, job, manageColors);
    if (job.HeaderOnly) {
        job.Warnings = static_cast<int>(errors.Pub.num_warnings);
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    DecodeShape shape;
    shape.Cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    shape.Inverted = cinfo.saw_Adobe_marker;
    if (manageColors) shape.Transform = ProfileTransform(cinfo, *job.Colors, shape);
    SetDecoding(cinfo, job, shape);
    jpeg_start_decompress(&cinfo);

    int rowBytes = 0;
    int bandRows = 0;
    std::uint8_t* top = job.Allocate(job.Context, static_cast<int>(cinfo.output_width),
                                     static_cast<int>(cinfo.output_height), &rowBytes, &bandRows);
    if (top == nullptr || bandRows <= 0) {
        job.AllocationFailed = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    Bands bands{&job, top, rowBytes, static_cast<JDIMENSION>(bandRows)};
    const bool whole = cinfo.out_color_space == JCS_EXT_BGR ? DecodeBgrRows(cinfo, bands, shape.Transform)
                                                            : DecodeConvertedRows(cinfo, bands, shape, job.Grayscale);
    if (!whole) {
        job.Stopped = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    job.Warnings = static_cast<int>(errors.Pub.num_warnings);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Plain data shared between a C++ caller and RunCompress.
struct EncodeJob {
    const std::uint8_t* Top = nullptr;  // pf24bit rows, B, G, R
    int RowBytes = 0;
    int Width = 0;
    int Height = 0;
    int Quality = 90;
    bool Progressive = false;
    bool Grayscale = false;
    const char* Comment = nullptr;
    unsigned CommentLength = 0;
    // The memory destination's buffer (malloc'd by libjpeg); the caller frees it.
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    char Message[JMSG_LENGTH_MAX] = {};
};

bool RunCompress(EncodeJob& job) {
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager errors;
    InstallErrorManager(errors);
    cinfo.err = &errors.Pub;
    if (setjmp(errors.Jump)) {
        std::memcpy(job.Message, errors.Message, sizeof job.Message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.Out, &job.OutSize);
    cinfo.image_width = static_cast<JDIMENSION>(job.Width);
    cinfo.image_height = static_cast<JDIMENSION>(job.Height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    if (job.Grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, job.Quality, TRUE);  // baseline tables
    cinfo.dct_method = JDCT_ISLOW;
    if (job.Progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    if (job.CommentLength > 0)
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(job.Comment), job.CommentLength);
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION n = std::min<JDIMENSION>(kBatch, cinfo.image_height - cinfo.next_scanline);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = const_cast<JSAMPROW>(job.Top + static_cast<std::size_t>(cinfo.next_scanline + i) *
                                                         static_cast<std::size_t>(job.RowBytes));
        jpeg_write_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Allocation for RunDecompress: a pf24bit TBitmap, or the reason it failed.
struct BitmapTarget {
    std::unique_ptr<TBitmap> Bitmap;
    std::exception_ptr Failure;
};

std::uint8_t* AllocateBitmap(void* context, int width, int height, int* rowBytes, int* bandRows) noexcept {
    auto* target = static_cast<BitmapTarget*>(context);
    try {
        target->Bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
        *rowBytes = target->Bitmap->RowBytes();
        *bandRows = height;
        return height > 0 ? target->Bitmap->ScanLine(0) : nullptr;
    } catch (...) {
        target->Failure = std::current_exception();
        return nullptr;
    }
}

// Decoding straight into a RowStretcher: a band of rows at a time, so the
// whole picture is never held.
struct StretchTarget {
    TBitmap* Target = nullptr;
    TRect Rect{};
    TRect Clip{};
    std::unique_ptr<quarnet::RowStretcher> Stretcher;  // made for Width by Height
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Band;
    int RowBytes = 0;
    std::exception_ptr Failure;
};

// Rows a band holds: few enough to stay in the cache between decoding and
// scaling.
constexpr int kBandRows = 16;

std::uint8_t* AllocateBand(void* context, int width, int height, int* rowBytes, int* bandRows) noexcept {
    auto* target = static_cast<StretchTarget*>(context);
    try {
        if (!target->Stretcher || width != target->Width || height != target->Height)
            target->Stretcher =
                std::make_unique<quarnet::RowStretcher>(width, height, 3, *target->Target, target->Rect, target->Clip);
        target->RowBytes = width * 3;
        *rowBytes = target->RowBytes;
        *bandRows = std::min(height, kBandRows);
        target->Band.assign(static_cast<std::size_t>(target->RowBytes) * static_cast<std::size_t>(*bandRows), 0);
        return target->Band.data();
    } catch (...) {
        target->Failure = std::current_exception();
        return nullptr;
    }
}

bool FlushBand(void* context, int first, int count) noexcept {
    auto* target = static_cast<StretchTarget*>(context);
    try {
        quarnet::RowStretcher& stretcher = *target->Stretcher;
        const std::size_t column = static_cast<std::size_t>(stretcher.FirstColumn()) * 3;
        for (int i = 0; i < count; ++i)
            stretcher.PushRow(first + i, target->Band.data() + static_cast<std::size_t>(i) * target->RowBytes + column);
        return true;
    } catch (...) {
        target->Failure = std::current_exception();
        return false;
    }
}

std::vector<std::uint8_t> ReadRest(TStream& stream) {
    const std::int64_t size = stream.Size() - stream.Position();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}
}  // namespace

std::uint64_t JPEGDefaultPixelBudget = std::uint64_t{1} << 28;

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() { LetGoOfBytes(data_); }

int TJPEGImage::GetWidth() const { return width_; }
int TJPEGImage::GetHeight() const { return height_; }
void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
bool TJPEGImage::GetEmpty() const { return data_.empty() && (!bitmap_ || bitmap_->GetEmpty()); }

void TJPEGImage::LoadFromStream(TStream& stream) { LoadBytes(ReadRest(stream)); }

void TJPEGImage::LoadFromFile(const TFileName& fileName) {
    // The file's bytes are kept as they were read, not copied once more.
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    LoadBytes(stream.TakeBytes());
}

void TJPEGImage::LoadBytes(std::vector<std::uint8_t> bytes) {
    LetGoOfBytes(data_);
    bitmap_.reset();
    drawn_.reset();
    width_ = height_ = 0;
    Comment.clear();
    auto job = std::make_unique<DecodeJob>();
    job->Data = bytes.data();
    job->Size = bytes.size();
    job->HeaderOnly = true;
    if (!RunDecompress(*job)) {
        Changed();
        throw EJPEG(job->Message);
    }
    data_ = std::move(bytes);
    width_ = job->Width;
    height_ = job->Height;
    Comment.assign(job->Comment, static_cast<std::size_t>(job->CommentLength));
    Changed();
}

void TJPEGImage::CheckPixelBudget() const {
    // Sides are 16-bit in a JPEG header: the product fits 64 bits.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
    if (pixels > PixelBudget)
        throw EJPEG("JPEG image too large: " + std::to_string(width_) + " x " + std::to_string(height_) +
                    " pixels exceed the pixel budget of " + std::to_string(PixelBudget) + " pixels");
}

std::unique_ptr<TBitmap> TJPEGImage::Decode(const quarnet::ColorManager* colors) const {
    if (data_.empty()) return std::make_unique<TBitmap>();
    CheckPixelBudget();
    BitmapTarget target;
    auto job = std::make_unique<DecodeJob>();  // the comment buffer is large; keep it off the stack
    job->Data = data_.data();
    job->Size = data_.size();
    job->Grayscale = Grayscale;
    job->Allocate = AllocateBitmap;
    job->Context = &target;
    ColorJob colorJob{colors, nullptr, false, false, quarnet::DecodedLayout::Bgr};
    if (colors != nullptr) job->Colors = &colorJob;
    if (!RunDecompress(*job)) {
        if (target.Failure) std::rethrow_exception(target.Failure);
        if (job->AllocationFailed) throw EOutOfResources("Out of system resources");
        throw EJPEG(job->Message);
    }
    return std::move(target.Bitmap);
}

void TJPEGImage::Compress() {
    if (!bitmap_ || bitmap_->GetEmpty())
        throw EJPEG("Cannot save an empty JPEG image (" + std::to_string(width_) + " by " + std::to_string(height_) +
                    " pixels)");
    const TBitmap* rows = bitmap_.get();
    std::unique_ptr<TBitmap> converted;
    if (rows->GetPixelFormat() != pf24bit) {
        converted = std::make_unique<TBitmap>();
        converted->Assign(*rows);
        converted->SetPixelFormat(pf24bit);
        rows = converted.get();
    }
    EncodeJob job;
    job.Top = rows->ScanLine(0);
    job.RowBytes = rows->RowBytes();
    job.Width = rows->GetWidth();
    job.Height = rows->GetHeight();
    job.Quality = std::clamp(CompressionQuality, 1, 100);
    job.Progressive = ProgressiveEncoding;
    job.Grayscale = Grayscale;
    job.Comment = Comment.data();
    job.CommentLength = static_cast<unsigned>(std::min<std::size_t>(Comment.size(), kMaxComment));
    const bool ok = RunCompress(job);
    struct FreeOut {
        unsigned char* p;
        ~FreeOut() { std::free(p); }
    } release{job.Out};
    if (!ok) throw EJPEG(job.Message);
    data_.assign(job.Out, job.Out + job.OutSize);
}

void TJPEGImage::SaveToStream(TStream& stream) {
    if (data_.empty()) Compress();
    stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TJPEGImage::Assign(const TGraphic& source) {
    if (&source == this) return;
    drawn_.reset();
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        data_ = jpeg->data_;
        if (jpeg->bitmap_) {
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(*jpeg->bitmap_);
            bitmap_ = std::move(copy);
        } else {
            bitmap_.reset();
        }
        width_ = jpeg->width_;
        height_ = jpeg->height_;
        CompressionQuality = jpeg->CompressionQuality;
        Grayscale = jpeg->Grayscale;
        ProgressiveEncoding = jpeg->ProgressiveEncoding;
        Comment = jpeg->Comment;
        Changed();
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        // Kept as 24 bits and compressed when saved.
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(*bitmap);
        if (copy->GetPixelFormat() != pf24bit) copy->SetPixelFormat(pf24bit);
        bitmap_ = std::move(copy);
        data_.clear();
        width_ = bitmap_->GetWidth();
        height_ = bitmap_->GetHeight();
        Changed();
        return;
    }
    TGraphic::Assign(source);
}

void TJPEGImage::AssignTo(TGraphic& dest) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&dest);
    if (bitmap == nullptr) {
        TGraphic::AssignTo(dest);
        return;
    }
    if (bitmap_) {
        bitmap->Assign(*bitmap_);
        return;
    }
    // Not decoded yet: decode straight into the target rather than into a
    // kept copy that would be copied again (the gallery's road: load, assign
    // to a bitmap, release).
    std::unique_ptr<TBitmap> decoded = Decode(nullptr);
    bitmap->Swap(*decoded);
    bitmap->SetModified(true);
    if (bitmap->OnChange) bitmap->OnChange(*bitmap);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) const { DrawAtScale(canvas, rect, 8, nullptr); }

int TJPEGImage::ScaleFor(const TRect& rect) const {
    // libjpeg gives ceil(side * n / 8) pixels at a scale of n/8.
    const auto scaled = [](int side, int n) { return (side * n + 7) / 8; };
    const int wantWidth = 2 * std::abs(rect.Right - rect.Left), wantHeight = 2 * std::abs(rect.Bottom - rect.Top);
    int eighths = 1;
    while (eighths < 8 && (scaled(width_, eighths) < wantWidth || scaled(height_, eighths) < wantHeight)) ++eighths;
    return eighths;
}

void TJPEGImage::DrawInSRGB(TCanvas& canvas, const TRect& rect, const quarnet::ColorManager& colors,
                            bool dctScaled) const {
    DrawAtScale(canvas, rect, dctScaled ? ScaleFor(rect) : 8, &colors);
}

void TJPEGImage::DrawDCTScaled(TCanvas& canvas, const TRect& rect) const {
    const int wantWidth = 2 * std::abs(rect.Right - rect.Left), wantHeight = 2 * std::abs(rect.Bottom - rect.Top);
    const int eighths = ScaleFor(rect);
    // A kept drawing at least the box's size is a good enough source.
    if (const TBitmap* kept = LastDrawing();
        kept != nullptr && !bitmap_ && 2 * kept->GetWidth() >= wantWidth && 2 * kept->GetHeight() >= wantHeight) {
        quarnet::StretchBitmap(*kept, canvas.Bitmap(), rect, canvas.ClipRect());
        return;
    }
    DrawAtScale(canvas, rect, eighths, nullptr);
}

const TBitmap* TJPEGImage::LastDrawing() const {
    return KeepLastDrawing && drawn_ && drawnGrayscale_ == Grayscale ? drawn_.get() : nullptr;
}

namespace {
// Whether rect and the clip cover all of target, which a drawing then fills.
bool FillsWhole(const TBitmap& target, const TRect& rect, const TRect& clip) {
    const TRect whole{0, 0, target.GetWidth(), target.GetHeight()};
    const TRect seen = IntersectRect(clip, whole);
    return rect.Left == 0 && rect.Top == 0 && rect.Right == whole.Right && rect.Bottom == whole.Bottom &&
           seen.Left == 0 && seen.Top == 0 && seen.Right == whole.Right && seen.Bottom == whole.Bottom &&
           (target.GetPixelFormat() == pf24bit || target.GetPixelFormat() == pf32bit ||
            target.GetPixelFormat() == pfDevice);
}

void CopyPixels(const TBitmap& from, TBitmap& to) {
    const auto bytes = static_cast<std::size_t>(from.RowBytes());
    for (int y = 0; y < from.GetHeight(); ++y) std::memcpy(to.ScanLine(y), from.ScanLine(y), bytes);
}
}  // namespace

namespace {
// Turns the pixels of area (B, G, R of pixelBytes each) into sRGB in place.
void ConvertDrawing(TBitmap& target, const TRect& area, int pixelBytes, const quarnet::ColorTransform& transform,
                    quarnet::DecodedLayout layout) {
    const int width = area.Right - area.Left;
    const int inBytes = layout == quarnet::DecodedLayout::Gray ? 1 : 3;
    std::vector<std::uint8_t> in(static_cast<std::size_t>(width) * inBytes), out(static_cast<std::size_t>(width) * 3);
    for (int y = area.Top; y < area.Bottom; ++y) {
        std::uint8_t* row = target.ScanLine(y) + static_cast<std::size_t>(area.Left) * pixelBytes;
        for (int x = 0; x < width; ++x)
            std::memcpy(&in[static_cast<std::size_t>(x) * inBytes], row + static_cast<std::size_t>(x) * pixelBytes,
                        static_cast<std::size_t>(inBytes));
        transform.Convert(in.data(), out.data(), width);
        for (int x = 0; x < width; ++x)
            std::memcpy(row + static_cast<std::size_t>(x) * pixelBytes, &out[static_cast<std::size_t>(x) * 3], 3);
    }
}
}  // namespace

void TJPEGImage::DrawAtScale(TCanvas& canvas, const TRect& rect, int eighths,
                             const quarnet::ColorManager* colors) const {
    const auto decodeThenStretch = [&] {
        // The kept decoding has the file's own colours; converted ones are made for this drawing only.
        std::unique_ptr<TBitmap> converted = colors != nullptr && !data_.empty() ? Decode(colors) : nullptr;
        const TBitmap& picture = converted ? *converted : Bitmap();
        if (picture.GetEmpty()) return;
        quarnet::StretchBitmap(picture, canvas.Bitmap(), rect, canvas.ClipRect());
    };
    if ((bitmap_ && colors == nullptr) || data_.empty()) {
        decodeThenStretch();
        return;
    }
    // Not decoded: decode in bands straight into the scaler, which writes the
    // same pixels as scaling the decoded picture would, without a full-size
    // copy being written and read again. Nothing is kept.
    TBitmap& target = canvas.Bitmap();
    const TRect visible =
        IntersectRect(IntersectRect(rect, canvas.ClipRect()), {0, 0, target.GetWidth(), target.GetHeight()});
    if (visible.IsEmpty()) return;
    const bool whole =
        eighths == 8 && colors == nullptr && KeepLastDrawing && FillsWhole(target, rect, canvas.ClipRect());
    if (const TBitmap* kept = LastDrawing(); whole && kept != nullptr && kept->GetWidth() == target.GetWidth() &&
                                             kept->GetHeight() == target.GetHeight() &&
                                             kept->GetPixelFormat() == target.GetPixelFormat()) {
        CopyPixels(*kept, target);
        return;
    }
    CheckPixelBudget();
    // The size libjpeg decodes at that scale (sides are 16-bit: no overflow).
    const int decodedWidth = (width_ * eighths + 7) / 8, decodedHeight = (height_ * eighths + 7) / 8;
    StretchTarget stretch;
    stretch.Target = &target;
    stretch.Rect = rect;
    stretch.Clip = canvas.ClipRect();
    stretch.Width = decodedWidth;
    stretch.Height = decodedHeight;
    stretch.Stretcher =
        std::make_unique<quarnet::RowStretcher>(decodedWidth, decodedHeight, 3, target, rect, canvas.ClipRect());
    // Stretched much taller than it is, the picture needs more accumulator
    // rows than it has pixels: then the decoded picture is cheaper.
    if (eighths == 8 &&
        stretch.Stretcher->BufferBytes() >
            static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3 + (std::size_t{1} << 20)) {
        stretch.Stretcher.reset();
        decodeThenStretch();
        return;
    }
    auto job = std::make_unique<DecodeJob>();
    job->Data = data_.data();
    job->Size = data_.size();
    job->Grayscale = Grayscale;
    job->Allocate = AllocateBand;
    job->Flush = FlushBand;
    job->ScaleEighths = eighths;
    job->Context = &stretch;
    ColorJob colorJob{colors, nullptr, false, false, quarnet::DecodedLayout::Bgr};
    if (colors != nullptr) job->Colors = &colorJob;
    // An RGB or grey profile is applied to the drawing, not to every decoded pixel.
    const int pixelBytes = target.GetPixelFormat() == pf24bit                                          ? 3
                           : target.GetPixelFormat() == pf32bit || target.GetPixelFormat() == pfDevice ? 4
                                                                                                       : 0;
    colorJob.DeferRgb = pixelBytes != 0;
    drawn_.reset();
    if (!RunDecompress(*job)) {
        if (stretch.Failure) std::rethrow_exception(stretch.Failure);
        if (job->AllocationFailed) throw EOutOfResources("Out of system resources");
        throw EJPEG(job->Message);
    }
    if (colorJob.Deferred) ConvertDrawing(target, visible, pixelBytes, *colorJob.Transform, colorJob.DeferredLayout);
    if (whole) {
        auto kept = std::make_unique<TBitmap>(target.GetWidth(), target.GetHeight(), target.GetPixelFormat());
        CopyPixels(target, *kept);
        drawn_ = std::move(kept);
        drawnGrayscale_ = Grayscale;
    }
}

const TBitmap& TJPEGImage::Bitmap() const {
    if (!bitmap_) bitmap_ = Decode(nullptr);
    return *bitmap_;
}

void TJPEGImage::FreeBitmap() {
    // Without compressed bytes the bitmap is the picture itself.
    if (!data_.empty()) bitmap_.reset();
}

namespace quarnet {
void SetJpegWarningHook(std::function<void(const std::string&)> hook) { WarningHook() = std::move(hook); }

JpegFileHeader ReadJPEGFileHeader(const TFileName& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    auto job = std::make_unique<DecodeJob>();
    job->File = &file;
    job->HeaderOnly = true;
    if (!RunDecompress(*job)) throw EJPEG(job->Message);
    return {job->Width, job->Height, job->WholeImageBuffer, job->BufferBytes};
}

namespace {
// One band of rows, thrown away once decoded.
struct DiscardTarget {
    std::vector<std::uint8_t> Band;
    std::exception_ptr Failure;
};

std::uint8_t* AllocateDiscard(void* context, int width, int height, int* rowBytes, int* bandRows) noexcept {
    auto* target = static_cast<DiscardTarget*>(context);
    try {
        *rowBytes = width * 3;
        *bandRows = std::min(height, kBandRows);
        target->Band.assign(static_cast<std::size_t>(*rowBytes) * static_cast<std::size_t>(*bandRows), 0);
        return target->Band.data();
    } catch (...) {
        target->Failure = std::current_exception();
        return nullptr;
    }
}
}  // namespace

void CheckJPEGFile(const TFileName& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    auto job = std::make_unique<DecodeJob>();
    DiscardTarget target;
    job->File = &file;
    job->Allocate = AllocateDiscard;
    job->Context = &target;
    if (!RunDecompress(*job)) {
        if (target.Failure) std::rethrow_exception(target.Failure);
        if (job->AllocationFailed) throw EOutOfResources("Out of system resources");
        throw EJPEG(job->Message);
    }
}

bool ReadJPEGSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    std::size_t pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) return false;
        // Any number of fill bytes may precede a marker.
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos >= size) return false;
        const std::uint8_t marker = data[pos++];
        // Markers without a length: TEM and RST0-7 (SOI/EOI would be out of place).
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;  // no frame before the scan
        if (pos + 2 > size) return false;
        const std::size_t length = static_cast<std::size_t>(data[pos] << 8 | data[pos + 1]);
        if (length < 2 || pos + length > size) return false;
        // SOF0-15, except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 7) return false;
            const int h = data[pos + 3] << 8 | data[pos + 4];
            const int w = data[pos + 5] << 8 | data[pos + 6];
            if (w == 0 || h == 0) return false;  // a height from DNL: libjpeg refuses it too
            width = w;
            height = h;
            return true;
        }
        pos += length;
    }
    return false;
}
}  // namespace quarnet

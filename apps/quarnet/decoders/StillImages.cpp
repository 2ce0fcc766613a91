/*
 * Turns PNG and WebP bytes into 24-bit bitmaps on white. LoadFromStream reads what is left of its
 * stream and hands it to DecodePng or DecodeWebP; both hold the header's dimensions against one
 * shared atomic pixel budget, have the library produce BGRA, and lay each row onto white with
 * FlattenRow. PNG data first passes a walk over its chunk lengths, then goes through libpng, with
 * a PngRead carrying input, output and error text between the callbacks. A libpng failure becomes
 * an exception only in DecodePng, once libpng's structures are gone.
 */
#include "StillImages.h"

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/Exceptions.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/Stream.h"

namespace quarnet {
namespace {

std::atomic<std::uint64_t> pixelBudget{std::uint64_t{1} << 28};

std::vector<std::uint8_t> ReadRest(TStream& stream) {
    const std::int64_t left = stream.Size() - stream.Position();
    std::vector<std::uint8_t> bytes(left > 0 ? static_cast<std::size_t>(left) : 0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void CheckBudget(const char* kind, std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) throw EInvalidGraphic(std::string(kind) + " picture of no pixels");
    // A product equal to the budget passes: 16384 by 16384 is exactly 2^28. The 64-bit factors
    // keep the product of two 32-bit sides from wrapping.
    if (width * height > pixelBudget.load())
        throw EInvalidGraphic(std::string(kind) + " picture of " + std::to_string(width) + " by " +
                              std::to_string(height) + " pixels is above the budget of " +
                              std::to_string(pixelBudget.load()) + " pixels");
}

// One BGRA row laid onto white into a BGR row.
void FlattenRow(const std::uint8_t* bgra, std::uint8_t* bgr, int width) {
    for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
        const unsigned a = bgra[3];
        // Alpha is taken as not yet multiplied into the colour; the 127 rounds the division to
        // nearest. Black at alpha 128 gives (0 + 32385 + 127) / 255 = 127, alpha 255 keeps the
        // colour and alpha 0 gives 255.
        for (int c = 0; c < 3; ++c) bgr[c] = static_cast<std::uint8_t>((bgra[c] * a + 255 * (255 - a) + 127) / 255);
    }
}

// --- PNG: libpng reports errors by longjmp, so the decoding function holds
// nothing that needs a destructor; the bitmap is sized through a callback.

struct PngRead {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Pos;
    TBitmap* Bitmap;
    char Error[256];
    // Allocated in PngPrepare and freed by DecodePng; kept here, the pointer survives a longjmp,
    // and it is still null if decoding fails before the allocation.
    std::uint8_t* Rows;  // the whole image for an interlaced file, else one row
};

void PngReadData(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    // Pos never passes Size, so the subtraction cannot wrap, whereas Pos + count could.
    if (count > r->Size - r->Pos) png_error(png, "PNG file cut short");
    std::memcpy(out, r->Data + r->Pos, count);
    r->Pos += count;
}

void PngError(png_structp png, png_const_charp message) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    // The text is copied before the jump, cut to 255 characters; libpng requires that this
    // function not return.
    std::snprintf(r->Error, sizeof r->Error, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Sizes the bitmap and the row buffer; false (with Error) when they cannot be had.
bool PngPrepare(PngRead& r, png_uint_32 width, png_uint_32 height, bool interlaced) {
    // An exception leaving here would skip PngDecode's png_destroy_read_struct, so it is turned
    // into text and false.
    try {
        CheckBudget("PNG", width, height);
        r.Bitmap->SetPixelFormat(pf24bit);
        r.Bitmap->SetSize(static_cast<int>(width), static_cast<int>(height));
        // An interlace pass fills just some pixels of a row, so the rows must last through the
        // passes: 100 by 50 pixels take 20000 bytes interlaced, 400 otherwise.
        const std::size_t rows = interlaced ? height : 1;
        r.Rows = static_cast<std::uint8_t*>(std::calloc(rows, std::size_t{width} * 4));
        if (r.Rows == nullptr) throw EOutOfMemory("Out of memory for a PNG picture");
        return true;
    } catch (const std::exception& e) {
        std::snprintf(r.Error, sizeof r.Error, "%s", e.what());
        return false;
    }
}

bool PngDecode(PngRead& r) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
    if (png == nullptr) {
        std::snprintf(r.Error, sizeof r.Error, "Out of memory for a PNG picture");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A later png_error comes back here with a nonzero setjmp. png and info are not changed after
    // it, so their values still hold for the cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &r, PngReadData);
    // Text and other side chunks are not wanted, and cost memory.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // These steps bring each colour type to four 8-bit channels in BGRA order: palettes, low-depth
    // grey and tRNS are expanded, 16 bits reduced to 8, grey tripled, and opaque alpha added where
    // there is none.
    png_set_expand(png);
    png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row buffer is allocated and stepped through at four bytes a pixel; a wider layout would
    // overrun it.
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected PNG row layout");
    if (!PngPrepare(r, width, height, interlaced)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int w = static_cast<int>(width);
    if (interlaced) {
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, r.Rows + std::size_t{y} * width * 4, nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            FlattenRow(r.Rows + std::size_t{y} * width * 4, r.Bitmap->ScanLine(static_cast<int>(y)), w);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, r.Rows, nullptr);
            FlattenRow(r.Rows, r.Bitmap->ScanLine(static_cast<int>(y)), w);
        }
    }
    // png_read_end is not called: chunks after the pixel data are not parsed, though
    // ChunksLieInTheFile has walked their lengths.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::uint64_t StillPixelBudget() { return pixelBudget.load(); }
void SetStillPixelBudget(std::uint64_t pixels) { pixelBudget.store(pixels); }

namespace {

// libpng takes some chunks (sPLT) whole at the length they declare before
// reading them: a few bytes declaring 2 GB get 2 GB. Such a chunk of a
// whole file lies in it; only the pixel data, which is read as it comes,
// may be cut short (libpng then tells).
bool ChunksLieInTheFile(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 8;
    while (at + 8 <= size) {
        const std::uint64_t length = (std::uint64_t{data[at]} << 24) | (std::uint64_t{data[at + 1]} << 16) |
                                     (std::uint64_t{data[at + 2]} << 8) | data[at + 3];
        const bool pixels = std::memcmp(data + at + 4, "IDAT", 4) == 0;
        // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum, hence 12. With 100
        // bytes left, a length of 88 fits and 89 does not. The loop condition keeps at below size,
        // and 64 bits keep length + 12 from wrapping.
        if (length + 12 > size - at) return pixels;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += static_cast<std::size_t>(length) + 12;
    }
    // Fewer than 8 bytes remain, no room for another chunk header; libpng judges such an ending.
    return true;
}

}  // namespace

void DecodePng(const std::uint8_t* data, std::size_t size, TBitmap& bitmap) {
    if (!ChunksLieInTheFile(data, size)) {
        bitmap.SetSize(0, 0);
        throw EInvalidGraphic("PNG: damaged picture: a chunk runs past the end of the file");
    }
    PngRead r{data, size, 0, &bitmap, {}, nullptr};
    const bool ok = PngDecode(r);
    std::free(r.Rows);
    if (!ok) {
        // Rows decoded before the error are dropped instead of left as half a picture.
        bitmap.SetSize(0, 0);
        throw EInvalidGraphic(std::string("PNG: ") + r.Error);
    }
}

// Unlike DecodePng, this sizes the bitmap after the decode has succeeded, so a damaged file leaves
// its previous content in place.
void DecodeWebP(const std::uint8_t* data, std::size_t size, TBitmap& bitmap) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK)
        throw EInvalidGraphic("WebP: not a WebP picture, or damaged");
    // An animation's features give its canvas.
    CheckBudget("WebP", static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
    const int w = features.width, h = features.height;
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    if (features.has_animation) {
        // The still of an animation is its first frame on the canvas, as a
        // browser shows it before it starts.
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) throw EInvalidGraphic("WebP: cannot decode animations");
        // MODE_BGRA keeps alpha out of the colours, as FlattenRow expects; with a premultiplied
        // mode it would be applied twice.
        options.color_mode = MODE_BGRA;
        options.use_threads = 0;
        const WebPData whole{data, size};
        const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&whole, &options),
                                                                                   WebPAnimDecoderDelete);
        WebPAnimInfo info;
        std::uint8_t* canvas = nullptr;
        int timestamp = 0;
        // The loop below steps by w and h, so the canvas must match the features. The canvas
        // belongs to the decoder and has to be flattened before the decoder is deleted.
        if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
            info.canvas_width != static_cast<std::uint32_t>(w) || info.canvas_height != static_cast<std::uint32_t>(h) ||
            !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
            throw EInvalidGraphic("WebP: damaged animation");
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(w, h);
        for (int y = 0; y < h; ++y) FlattenRow(canvas + stride * static_cast<std::size_t>(y), bitmap.ScanLine(y), w);
        return;
    }
    std::vector<std::uint8_t> bgra(stride * static_cast<std::size_t>(h));
    if (WebPDecodeBGRAInto(data, size, bgra.data(), bgra.size(), static_cast<int>(stride)) == nullptr)
        throw EInvalidGraphic("WebP: damaged picture");
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y) FlattenRow(bgra.data() + stride * static_cast<std::size_t>(y), bitmap.ScanLine(y), w);
}

void TPngImage::LoadFromStream(TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadRest(stream);
    DecodePng(bytes.data(), bytes.size(), *this);
}

void TWebPImage::LoadFromStream(TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadRest(stream);
    DecodeWebP(bytes.data(), bytes.size(), *this);
}

void RegisterStillImages() {
    TPicture::RegisterFileFormat({"png", "PNG Image", [] { return std::make_unique<TPngImage>(); }});
    TPicture::RegisterFileFormat({"webp", "WebP Image", [] { return std::make_unique<TWebPImage>(); }});
}

}  // namespace quarnet

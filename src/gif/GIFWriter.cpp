// Writing a TGIFImage as a GIF stream: header with the version the frames
// need, logical screen, global table, every frame with its extensions,
// descriptor, local table and coded image data, and the trailer.
#include "gif/GIFImage.h"

#include <algorithm>
#include <array>
#include <memory>

#include "gif/GIFEncoder.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

namespace {
void WriteBytes(TStream& stream, const void* bytes, std::int64_t count) { stream.WriteBuffer(bytes, count); }

// Adds half a unit before dividing, so integer division rounds to the nearest percent: 1 of 3
// gives 203 / 6 = 33, 2 of 3 gives 403 / 6 = 67. A total of zero or less counts as finished and
// avoids a division by zero.
int RoundedPercent(int done, int total) { return total <= 0 ? 100 : (200 * done + total) / (2 * total); }
}  // namespace

// --- image -----------------------------------------------------------------

TGIFFormatVersion TGIFImage::RequiredVersion() const {
    // An image without frames has no version, and the header's SaveToStream turns fvNone into an
    // exception before it writes a byte.
    if (ImageList.Count() == 0) return fvNone;
    TGIFFormatVersion version = fv87a;
    // Relies on the enum's values rising with the version: std::max keeps the highest need, and
    // the loop stops at fv89a because nothing can raise it further.
    for (int i = 0; i < ImageList.Count() && version != fv89a; ++i)
        version = std::max(version, ImageList.SubImage(i)->RequiredVersion());
    return version;
}

void TGIFImage::SaveToStream(TStream& stream) {
    ReportProgress(psStarting, 0, false, sProgressSaving);
    try {
        Header.SaveToStream(stream);
        ImageList.SaveToStream(stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(stream);
    } catch (...) {
        // A failed save still closes the progress sequence, with 0 instead of 100, and then passes
        // the error on. Bytes already written stay in the stream.
        ReportProgress(psEnding, 0, false, sProgressSaving);
        throw;
    }
    ReportProgress(psEnding, 100, false, sProgressSaving);
}

void TGIFImageList::SaveToStream(TStream& stream) {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        SubImage(i)->SaveToStream(stream);
        // Reported after the frame is written, so the last frame brings the figure to 100.
        if (Image != nullptr) Image->ReportProgress(psRunning, RoundedPercent(i + 1, count), false, sProgressSaving);
    }
}

// --- header, colour table, trailer -----------------------------------------

void TGIFHeader::SaveToStream(TStream& stream) {
    const TGIFFormatVersion version = Image != nullptr ? Image->RequiredVersion() : fvNone;
    if (version == fvNone) RaiseGIFError(sUnsupportedVersion);
    // Must run before the size bits are corrected and the screen fields are copied below, since
    // both work on the prepared values.
    PrepareScreen();
    // The size bits must describe the table that is written: a larger local
    // table elsewhere must not raise them past it, or readers lose their
    // place in the file. Without a global table they stay as prepared.
    if (GlobalColors.Count > 0)
        ScreenFlags =
            static_cast<std::uint8_t>((ScreenFlags & ~7) | ((TGIFColorMap::TableBits(GlobalColors.Count) - 1) & 7));

    WriteBytes(stream, "GIF", 3);
    WriteBytes(stream, GIFVersionText(version), 3);
    std::uint8_t screen[7];
    PutWord(screen, ScreenWidth);
    PutWord(screen + 2, ScreenHeight);
    screen[4] = ScreenFlags;
    screen[5] = BackgroundIndex;
    screen[6] = AspectRatio;
    WriteBytes(stream, screen, 7);
    if ((ScreenFlags & 0x80) != 0) GlobalColors.SaveToStream(stream);
}

void TGIFColorMap::SaveToStream(TStream& stream) const {
    // An empty table writes nothing, so a frame can call this without checking whether it has
    // local colours.
    if (Count == 0) return;
    WriteBytes(stream, Entries.data(), 3 * static_cast<std::int64_t>(Count));
    // Padded with black to the power of two the size bits announce.
    const int padding = (1 << TableBits(Count)) - Count;
    static constexpr std::array<std::uint8_t, std::size_t{3} * 256> black{};
    // If TableBits gives 3 for 5 colours, 8 - 5 = 3 black entries follow, 9 bytes. Readers take
    // the table's length from the size bits alone, so a short table would make them read the next
    // block as colours.
    if (padding > 0) WriteBytes(stream, black.data(), 3 * static_cast<std::int64_t>(padding));
}

void TGIFTrailer::SaveToStream(TStream& stream) { WriteByte(stream, Trailer); }

// --- frame -----------------------------------------------------------------

void TGIFSubImage::PrepareDescriptor() {
    // The interlace bit (6) and the reserved bits (3, 4) are kept.
    constexpr std::uint8_t kept = 0x40 | 0x10 | 0x08;
    // Table, sort and size bits start cleared, so none survives from an earlier state of the frame
    // after its local table has changed or gone.
    std::uint8_t flags = DescriptorFlags & kept;
    if (LocalColors.Count > 0) {
        flags |= 0x80;
        if (LocalColors.IsSorted) flags |= 0x20;
        // The field holds the bit count minus one: a sorted table of 16 colours at 4 bits gives
        // 0x80 | 0x20 | 3 = 0xA3.
        flags |= static_cast<std::uint8_t>((TGIFColorMap::TableBits(LocalColors.Count) - 1) & 7);
    }
    DescriptorFlags = flags;
}

void TGIFSubImage::SaveToStream(TStream& stream) {
    // Extensions come first because a graphic control extension applies to the image that follows
    // it. A blank frame writes these and nothing more.
    ExtensionList.SaveToStream(stream);
    if (IsBlank()) return;
    PrepareDescriptor();
    std::uint8_t descriptor[10];
    descriptor[0] = ImageSeparator;
    PutWord(descriptor + 1, Left);
    PutWord(descriptor + 3, Top);
    PutWord(descriptor + 5, Width);
    PutWord(descriptor + 7, Height);
    descriptor[9] = DescriptorFlags;
    WriteBytes(stream, descriptor, 10);
    LocalColors.SaveToStream(stream);
    WriteImageData(stream);
}

void TGIFSubImage::WriteImageData(TStream& stream) {
    int codeSize = 0;
    int colorLimit = 0;
    if (LocalColors.Count > 0) {
        codeSize = TGIFColorMap::TableBits(LocalColors.Count);
        colorLimit = LocalColors.Count;
    } else {
        if (Image != nullptr) {
            codeSize = TGIFColorMap::TableBits(Image->Header.GlobalColors.Count);
            // A frame without its own table is coded with the widest code size among the global
            // table and every frame's local table. With 2 bits for the global table and 8 for some
            // local one, codeSize is 8 and colorLimit 256.
            for (int i = 0; i < Image->ImageList.Count(); ++i)
                codeSize = std::max(codeSize, TGIFColorMap::TableBits(Image->ImageList.SubImage(i)->LocalColors.Count));
        }
        colorLimit = 1 << codeSize;
    }
    std::unique_ptr<TGIFEncoder> encoder;
    // A frame that belongs to no image also gets LZW.
    if (Image != nullptr && Image->DataCoding == cdRLE)
        encoder = std::make_unique<TRLEEncoder>();
    else
        encoder = std::make_unique<TLZWEncoder>();
    // The callback captures this frame by pointer; the encoder is destroyed when this method
    // returns, so it cannot outlive the frame through it.
    encoder->Warning = [this](int severity, const std::string& message) { ReportWarning(severity, message); };
    encoder->EncodeFrame(stream, codeSize, Width, Height, IsInterlaced(), PixelData.get(), colorLimit);
}

// --- extensions ------------------------------------------------------------

void TGIFExtension::SaveToStream(TStream& stream) {
    // Writes only the two bytes that open an extension; the overrides call this first and then add
    // their own body and terminator.
    WriteByte(stream, ExtensionIntroducer);
    WriteByte(stream, ExtensionLabel());
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    std::uint8_t body[6];
    // The size byte counts the four data bytes after it, not itself or the terminator in body[5].
    body[0] = BlockSize;
    body[1] = ControlFlags;
    PutWord(body + 2, DelayTime);
    body[4] = transparentIndex_;
    body[5] = Terminator;
    WriteBytes(stream, body, 6);
}

void TGIFCommentExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteTextSubBlocks(stream, CommentLines);
}

void TGIFTextExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    std::uint8_t body[13];
    body[0] = BlockSize;
    PutWord(body + 1, GridLeft);
    PutWord(body + 3, GridTop);
    PutWord(body + 5, GridWidth);
    PutWord(body + 7, GridHeight);
    body[9] = CellWidth;
    body[10] = CellHeight;
    body[11] = TextForeground;
    body[12] = TextBackground;
    WriteBytes(stream, body, 13);
    WriteTextSubBlocks(stream, TextLines);
}

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    TGIFExtension::SaveToStream(stream);
    WriteByte(stream, static_cast<std::uint8_t>(Identifier.size()));
    WriteBytes(stream, Identifier.data(), static_cast<std::int64_t>(Identifier.size()));
    // WriteAppData must end the sub-block chain with a zero byte itself, as nothing is written
    // after it here.
    WriteAppData(stream);
}

void TGIFUnknownAppExtension::WriteAppData(TStream& stream) {
    for (const auto& block : DataBlocks) block->SaveToStream(stream);
    WriteByte(stream, 0);
}

void TGIFAppExtNSLoop::WriteAppData(TStream& stream) {
    // Size 3 covers the id byte 1 and the count, low byte first: a LoopCount of 300 is written as
    // 3, 1, 44, 1.
    const std::uint8_t loop[4] = {3, 1, static_cast<std::uint8_t>(LoopCount),
                                  static_cast<std::uint8_t>(LoopCount >> 8)};
    WriteBytes(stream, loop, 4);
    // A zero BufferSize leaves this sub-block out entirely. Otherwise size 5 covers the id byte 2
    // and four bytes, low byte first.
    if (BufferSize != 0) {
        const std::uint8_t buffer[6] = {5,
                                        2,
                                        static_cast<std::uint8_t>(BufferSize),
                                        static_cast<std::uint8_t>(BufferSize >> 8),
                                        static_cast<std::uint8_t>(BufferSize >> 16),
                                        static_cast<std::uint8_t>(BufferSize >> 24)};
        WriteBytes(stream, buffer, 6);
    }
    WriteByte(stream, 0);
}

void WriteTextSubBlocks(TStream& stream, const TGIFStrings& lines) {
    for (const auto& line : lines) {
        // A line of 600 bytes becomes sub-blocks of 255, 255 and 90, which ReadTextSubBlocks
        // returns as three lines. An empty line writes nothing, because a size byte of 0 would end
        // the chain early.
        for (std::size_t at = 0; at < line.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, line.size() - at);
            WriteByte(stream, static_cast<std::uint8_t>(n));
            WriteBytes(stream, line.data() + at, static_cast<std::int64_t>(n));
        }
    }
    WriteByte(stream, 0);
}

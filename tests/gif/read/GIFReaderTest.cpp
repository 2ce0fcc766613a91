// Reading a GIF stream: the block order, the extension classes, every error
// and warning with its text, and the state after a failure. Each fixture is
// built field by field; the helpers in GIFTestSupport.h name the fields.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "GIFTestSupport.h"
#include "gif/GIFMessages.h"
#include "platform/graphics/Picture.h"
#include "support/ChildPeak.h"
#include "support/TempFolder.h"

using namespace gif_test;
namespace msg = quarnet::gif;

namespace {

// One 2x2 frame of pixels 0,1,2,3 at (0, 0), image data included.
void Frame2x2(Bytes& b) {
    // EncodeLZW's output follows the descriptor directly, so it has to bring the code size byte
    // and the closing zero itself. Indices up to 3 fit the code size 2, which also matches the
    // 4-entry table in Simple().
    Descriptor(b, 0, 0, 2, 2);
    Append(b, EncodeLZW({0, 1, 2, 3}, 2));
}

// Screen 2x2 with a 4-entry global table, one frame, then `tail`.
Bytes Simple(const Bytes& tail = {0x3B}) {
    // `tail` takes the place of the trailer 0x3B, so a test that passes its own tail must put the
    // trailer in it. Simple({}) passes an empty tail, not the default one, and gives a file that
    // stops right behind the image data.
    Bytes b = Header(2, 2, 2);
    Frame2x2(b);
    Append(b, tail);
    return b;
}

// Braced byte lists convert to Bytes as elements, so cases can mix literal bytes with prepared
// blocks.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) Append(out, p);
    return out;
}

// An application extension: '!', 0xFF, block size, identifier field, data sub-blocks.
Bytes AppExtension(int blockSize, const std::string& identifier, const Bytes& subBlocks) {
    // The block size is written as given and not derived from the identifier, which lets a case
    // declare 11 bytes and supply five ("NETSC"). No terminator is added either: `subBlocks` has
    // to end in its own 0 unless the missing end is what the case is about.
    Bytes b = {0x21, 0xFF, static_cast<std::uint8_t>(blockSize)};
    PutText(b, identifier);
    Append(b, subBlocks);
    return b;
}

// One load and what it has to leave behind. The tables fill it by position, so the order of the
// fields matters; Check comes last because most entries leave it out.
struct Case {
    const char* Name;
    Bytes File;
    std::string Error;                  // empty: loads
    std::vector<std::string> Warnings;  // in order
    // Compared after a failed load too: frames completed before the error stay in the image, so a
    // case that expects an error can still expect 1 here.
    int Frames;
    std::function<void(const TGIFImage&)> Check = nullptr;
};

// Loads the file into a new image and compares everything with EXPECT, so one failing case does
// not hide those after it. The trace puts the case name on failures raised inside Check as well.
// An ASSERT in a Check lambda leaves that lambda alone, and the loop over the table goes on.
void RunCase(const Case& c) {
    SCOPED_TRACE(c.Name);
    Loaded l = Load(c.File);
    EXPECT_EQ(l.Error, c.Error);
    EXPECT_EQ(l.Warnings, c.Warnings);
    EXPECT_EQ(l.Image->FrameCount(), c.Frames);
    if (c.Check) c.Check(*l.Image);
}

// Gives null when the extension at that place is of another class. The callers therefore test the
// class and guard their later reads with one ASSERT_NE on the result.
template <class T>
const T* ExtensionAt(const TGIFImage& image, int frame, int index) {
    return dynamic_cast<const T*>(image.Frame(frame)->ExtensionList.Extension(index));
}

}  // namespace

TEST(GIFReader, SignatureAndBlockSequence) {
    Bytes lowerCase = Simple();
    // Overwrites the first three bytes in place, so the version and all that follows stay as
    // Simple() built them.
    std::copy_n("gif", 3, lowerCase.begin());
    Bytes otherVersion = Simple();
    // Six bytes cover signature and version: "GIF" is unchanged and "12z" replaces the version.
    std::copy_n("GIF12z", 6, otherVersion.begin());
    Bytes noGlobalNoFrames;
    PutText(noGlobalNoFrames, "GIF87a");
    PutWord(noGlobalNoFrames, 10);              // screen width
    PutWord(noGlobalNoFrames, 20);              // screen height
    Put(noGlobalNoFrames, {0x00, 0, 0, 0x3B});  // no global table, background, aspect, trailer
    // Zero bytes stand in all three places where a block may start: three before the first frame,
    // two between the frames, one before the trailer. They are to be skipped without a warning and
    // without adding a frame.
    Bytes zeros = Header(2, 2, 2);
    Put(zeros, {0, 0, 0});
    Frame2x2(zeros);
    Put(zeros, {0, 0});
    Frame2x2(zeros);
    Put(zeros, {0, 0x3B});
    // The 4-entry table takes 4 * 3 = 12 bytes and is the last thing Header() writes, so dropping
    // one byte leaves the last colour incomplete.
    Bytes cutTable = Header(2, 2, 2);
    cutTable.pop_back();

    // A prefix passes when the signature stands exactly 4 bytes in. With "JUN" in front it stands
    // at offset 3, which matches neither place, and the load fails. Behind a complete frame the
    // reader is lenient: a missing trailer gives no warning at all, and an unknown block type
    // gives two warnings but no error.
    const Case cases[] = {
        {"4-byte prefix", Concat({{'J', 'U', 'N', 'K'}, Simple()}), "", {}, 1},
        {"lower-case signature", lowerCase, "", {}, 1},
        {"any version bytes", otherVersion, "", {}, 1},
        {"prefix that is not 4 bytes", Concat({{'J', 'U', 'N'}, Simple()}), msg::sInvalidSignature, {}, 0},
        {"empty stream", {}, msg::sPrematureEnd, {}, 0},
        {"5 bytes", {'G', 'I', 'F', '8', '9'}, msg::sPrematureEnd, {}, 0},
        {"cut in the screen descriptor", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, msg::sPrematureEnd, {}, 0},
        {"cut in the global table", cutTable, msg::sPrematureEnd, {}, 0},
        {"no global table, no frames",
         noGlobalNoFrames,
         "",
         {},
         0,
         [](const TGIFImage& image) {
             // Empty refers to frames, not to size: the image still reports the 10 x 20 of its
             // screen descriptor.
             EXPECT_TRUE(image.GetEmpty());
             EXPECT_EQ(image.GetWidth(), 10);
             EXPECT_EQ(image.GetHeight(), 20);
             EXPECT_EQ(image.Header.GlobalColors.Count, 0);
         }},
        {"zero bytes between blocks", zeros, "", {}, 2},
        {"no trailer", Simple({}), "", {}, 1},
        {"other byte in place of the trailer", Simple({0x00, 0x3B}), "", {}, 1},
        {"unknown block type", Simple({0x42, 0x3B}), "", {msg::sUnknownBlockType, msg::sInvalidTrailer}, 1},
        {"comment right before the trailer",
         Simple({0x21, 0xFE, 3, 'e', 'n', 'd', 0, 0x3B}),
         "",
         {},
         2,
         [](const TGIFImage& image) {
             // Extensions belong to the frame behind them. Here the trailer comes instead of an
             // image, so the comment ends up in a second frame that is blank, which is why the
             // case expects 2 frames.
             const TGIFSubImage& last = *image.Frame(1);
             EXPECT_TRUE(last.IsBlank());
             const auto* comment = ExtensionAt<TGIFCommentExtension>(image, 1, 0);
             ASSERT_NE(comment, nullptr);
             EXPECT_EQ(comment->CommentLines, TGIFStrings{"end"});
         }},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(GIFReader, FrameDescriptors) {
    Bytes zeroWidth = Header(7, 5, 2);
    // The zero width replaces both dimensions: the given height 3 is dropped too and the frame
    // becomes 7 x 5. The image data below therefore holds 35 pixels, not a multiple of 3.
    Descriptor(zeroWidth, 1, 1, 0, 3);
    Append(zeroWidth, EncodeLZW(std::vector<std::uint8_t>(35, 2), 2));
    Put(zeroWidth, {0x3B});

    Bytes outside = Header(4, 4, 2);
    // Spans columns 3 to 8 and rows 3 to 4 of a 4 x 4 screen. In contrast to the zero width above,
    // this loads without a warning.
    Descriptor(outside, 3, 3, 6, 2);  // larger than the screen and partly outside it
    Append(outside, EncodeLZW(std::vector<std::uint8_t>(12, 1), 2));
    Put(outside, {0x3B});

    // Without a global table the local one is the single source of colours, so a reader that
    // ignored it could not pass by falling back.
    Bytes local = Header(2, 2, 0);
    Descriptor(local, 0, 0, 2, 2, 0x80 | 0x01);  // local table of 2 << 1 entries
    // Four entries of three bytes. Every byte differs, so a shift by one byte shows in the colour
    // of entry 3, which is 10, 11, 12.
    Put(local, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Append(local, EncodeLZW({3, 2, 1, 0}, 2));
    Put(local, {0x3B});

    // Both cut cases expect 0 frames: a frame whose descriptor or local table ends early is not
    // kept. The flags 0x81 announce a table of 12 bytes, of which 4 are there.
    const Case cases[] = {
        {"zero width takes the screen size",
         zeroWidth,
         "",
         {msg::sImageExceedsScreen},
         1,
         [](const TGIFImage& image) {
             EXPECT_EQ(image.Frame(0)->Width, 7);
             EXPECT_EQ(image.Frame(0)->Height, 5);
             EXPECT_EQ(image.Frame(0)->PixelDataSize, 35u);
         }},
        {"frame outside the screen", outside, "", {}, 1},
        {"local table only",
         local,
         "",
         {},
         1,
         [](const TGIFImage& image) {
             TGIFSubImage& frame = *image.Frame(0);
             // Compares addresses, not contents: the active map has to be the frame's own table
             // itself.
             EXPECT_EQ(&frame.ActiveColorMap(), &frame.LocalColors);
             EXPECT_EQ(frame.LocalColors.Count, 4);
             EXPECT_EQ(frame.LocalColors.ColorAt(3), RGB(10, 11, 12));
             EXPECT_EQ(Pixels(frame), (std::vector<std::uint8_t>{3, 2, 1, 0}));
         }},
        {"cut in the descriptor", Concat({Header(2, 2, 2), {0x2C, 0, 0, 0}}), msg::sPrematureEnd, {}, 0},
        {"cut in the local table",
         Concat({Header(2, 2, 2), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 1, 2, 3, 4}}),
         msg::sPrematureEnd,
         {},
         0},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(GIFReader, Extensions) {
    // Plain text: 13 bytes (block size 12, grid 1,2 3x4, cell 5x6, colours 7, 8),
    // then the sub-blocks "AB" and "C", 0, "D".
    Bytes text = {0x21, 0x01, 12, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7, 8, 2, 'A', 'B', 3, 'C', 0, 'D', 0};
    const Bytes loop = {3, 1, 0, 0, 0};  // sub-block 1: loop count 0
    // Two sub-blocks: 3 bytes with id 1 and the loop count 5, then 5 bytes with id 2 and a 32-bit
    // buffer size, then the terminator. Numbers are stored low byte first.
    const Bytes loopAndBuffer = {3, 1, 5, 0, 5, 2, 0x10, 0x20, 0x30, 0x40, 0};
    // The second sub-block holds a zero as data. Its size byte 2 covers that zero, so it must not
    // be read as the terminator, which is the last byte.
    const Bytes xmpData = {4, 'd', 'a', 't', 'a', 2, 0, 0xFF, 0};
    Bytes gceThenZero = Header(2, 2, 2);
    // Flags 0x05 are bit 0 for transparency plus 1 << 2 for disposal 1; 7 is the delay.
    ControlExtension(gceThenZero, 0x05, 7, 2);  // transparent, disposal 1
    Put(gceThenZero, {0x00});                   // not an introducer
    Frame2x2(gceThenZero);
    Put(gceThenZero, {0x3B});
    // The empty tail leaves out the trailer, so the bytes added below are read as the next block.
    Bytes shortGCE = Simple({});
    Put(shortGCE, {0x21, 0xF9, 4, 1});  // two of six bytes, then the end of the file

    // The frame counts follow one rule. Simple() supplies frame 0. An extension that loads with no
    // image behind it brings a blank frame 1, hence 2; one that fails with an error leaves nothing
    // behind, hence 1. The cut graphic control extension is the exception: it ends in a warning
    // and its frame stays.
    const Case
        cases[] =
            {
                {"plain text cut at a zero byte",
                 Simple(Concat({text, {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* t = ExtensionAt<TGIFTextExtension>(image, 1, 0);
                     ASSERT_NE(t, nullptr);
                     // The second sub-block is 3 bytes long and holds 'C', 0, 'D'. Its line stops
                     // at the zero, so 'D' is lost while the reader still moves past the whole
                     // sub-block.
                     EXPECT_EQ(t->TextLines, (TGIFStrings{"AB", "C"}));
                     // The header values run from 1 to 8 in file order, so a field read from the
                     // wrong offset shows up as a neighbour's number.
                     EXPECT_EQ(t->GridLeft, 1);
                     EXPECT_EQ(t->GridHeight, 4);
                     EXPECT_EQ(t->CellHeight, 6);
                     EXPECT_EQ(t->TextBackground, 8);
                 }},
                {"extension label 0x02", Simple({0x21, 0x02, 0, 0x3B}), msg::sUnknownExtension, {}, 1},
                {"end of data after the introducer", Simple({0x21}), msg::sUnknownExtension, {}, 1},
                {"application block size cut off", Simple({0x21, 0xFF}), msg::sUnknownExtension, {}, 1},
                {"10-byte identifier cut off", Simple({0x21, 0xFF, 10, 'A', 'B'}), msg::sUnknownExtension, {}, 1},
                {"NETSCAPE2.0 loop count 0",
                 Simple(Concat({AppExtension(11, "NETSCAPE2.0", loop), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* l = ExtensionAt<TGIFAppExtNSLoop>(image, 1, 0);
                     ASSERT_NE(l, nullptr);
                     EXPECT_EQ(l->LoopCount, 0);
                 }},
                {"ANIMEXTS1.0 with a buffer size",
                 Simple(Concat({AppExtension(11, "ANIMEXTS1.0", loopAndBuffer), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* l = ExtensionAt<TGIFAppExtNSLoop>(image, 1, 0);
                     ASSERT_NE(l, nullptr);
                     EXPECT_EQ(l->LoopCount, 5);
                     // The bytes 10 20 30 40 with the lowest first give 0x40302010.
                     EXPECT_EQ(l->BufferSize, 0x40302010u);
                     // Both loop identifiers lead to the same class, so the text is what tells
                     // them apart afterwards.
                     EXPECT_EQ(l->IdentifierText(), "ANIMEXTS1.0");
                 }},
                {"loop sub-block too short",
                 Simple(Concat({AppExtension(11, "NETSCAPE2.0", {2, 1, 5, 0}), {0x3B}})),
                 msg::sInvalidData,
                 {},
                 1},
                {"loop data cut by the end of the file",
                 Simple(AppExtension(11, "NETSCAPE2.0", {3, 1})),
                 msg::sPrematureEnd,
                 {},
                 1},
                {"loop data ends with the file between sub-blocks",
                 Simple(AppExtension(11, "NETSCAPE2.0", {3, 1, 9, 0})),
                 "",
                 {},
                 2},
                {"identifier case matters",
                 Simple(Concat({AppExtension(11, "NETSCAPE2.o", loop), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) { EXPECT_NE(ExtensionAt<TGIFUnknownAppExtension>(image, 1, 0), nullptr); }},
                {"unknown application data kept",
                 Simple(Concat({AppExtension(11, "XMP DataXMP", xmpData), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* u = ExtensionAt<TGIFUnknownAppExtension>(image, 1, 0);
                     ASSERT_NE(u, nullptr);
                     EXPECT_EQ(u->IdentifierText(), "XMP DataXMP");
                     ASSERT_EQ(u->DataBlocks.size(), 2u);
                     EXPECT_EQ(u->DataBlocks[0]->DataBytes, (Bytes{'d', 'a', 't', 'a'}));
                     // Holds the zero byte, which shows that the size byte and not the content
                     // ends a sub-block.
                     EXPECT_EQ(u->DataBlocks[1]->DataBytes, (Bytes{0, 0xFF}));
                 }},
                // The eleventh identifier byte of a 10-byte field is zero: the byte
                // behind the field is the first data sub-block's size.
                {"10-byte identifier",
                 Simple(Concat({AppExtension(10, "ABCDEFGHIJ", {1, 'z', 0}), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* u = ExtensionAt<TGIFUnknownAppExtension>(image, 1, 0);
                     ASSERT_NE(u, nullptr);
                     // The text keeps its full 11 characters, the last one a zero. It is appended
                     // as a character because a string literal converted to std::string would end
                     // at that zero.
                     EXPECT_EQ(u->IdentifierText(), std::string("ABCDEFGHIJ") + '\0');
                     ASSERT_EQ(u->DataBlocks.size(), 1u);
                     EXPECT_EQ(u->DataBlocks[0]->DataBytes, Bytes{'z'});
                 }},
                // Block size 12: the identifier is the first 11 bytes, the excess is
                // skipped and the data is kept as unregistered data.
                {"12-byte identifier field",
                 Simple(Concat({AppExtension(12, "NETSCAPE2.0!", {2, 7, 8, 0}), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* u = ExtensionAt<TGIFUnknownAppExtension>(image, 1, 0);
                     ASSERT_NE(u, nullptr);
                     // The first 11 bytes spell the loop identifier, yet the class is the unknown
                     // one: with a block size of 12 the matching name does not make it a loop
                     // extension.
                     EXPECT_EQ(u->IdentifierText(), "NETSCAPE2.0");
                     ASSERT_EQ(u->DataBlocks.size(), 1u);
                     EXPECT_EQ(u->DataBlocks[0]->DataBytes, (Bytes{7, 8}));
                 }},
                {"application block size below 10",
                 Simple({0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0, 0x3B}),
                 msg::sUnsupportedAppBlockSize,
                 {},
                 1},
                // Each class is asked on from where the one before stopped: the loop
                // class looks at the first data sub-block, and 10 bytes there make it
                // unregistered data, kept as it stands.
                {"narrowing reads on past the identifier",
                 Simple(Concat({AppExtension(11, "NETSCAPE2.0", {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}), {0x3B}})),
                 "",
                 {},
                 2,
                 [](const TGIFImage& image) {
                     const auto* u = ExtensionAt<TGIFUnknownAppExtension>(image, 1, 0);
                     ASSERT_NE(u, nullptr);
                     EXPECT_EQ(u->IdentifierText(), "NETSCAPE2.0");
                     ASSERT_EQ(u->DataBlocks.size(), 1u);
                     EXPECT_EQ(u->DataBlocks[0]->DataBytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
                 }},
                // ... and the end of the file where that sub-block's size should be
                // leaves no class at all.
                {"file ends right after the loop identifier",
                 Simple(AppExtension(11, "NETSCAPE2.0", {})),
                 msg::sUnknownExtension,
                 {},
                 1},
                {"identifier cut off", Simple(AppExtension(11, "NETSC", {})), msg::sPrematureEnd, {}, 1},
                {"unregistered data block cut off",
                 Simple(AppExtension(11, "XMP DataXMP", {5, 'a', 'b'})),
                 msg::sPrematureEnd,
                 {},
                 1},
                {"comment sub-block cut off", Simple({0x21, 0xFE, 5, 'a', 'b'}), msg::sPrematureEnd, {}, 1},
                {"plain text header cut off", Simple({0x21, 0x01, 12, 1, 0, 2, 0}), msg::sPrematureEnd, {}, 1},
                {"zero byte after an extension",
                 gceThenZero,
                 "",
                 {msg::sInvalidExtensionIntroducer},
                 2,
                 [](const TGIFImage& image) {
                     // The zero byte closes the run of extensions, so the control extension goes
                     // to a blank frame of its own and the image behind it becomes frame 1.
                     const TGIFSubImage& blank = *image.Frame(0);
                     EXPECT_TRUE(blank.IsBlank());
                     ASSERT_NE(blank.ControlExtension, nullptr);
                     EXPECT_TRUE(blank.HasTransparency);
                     // Disposal sits above the two lowest bits of the flags: 0x05 >> 2 is 1.
                     EXPECT_EQ(blank.ControlExtension->GetDisposal(), 1);
                     EXPECT_EQ(blank.ControlExtension->DelayTime, 7);
                     // The control extension has been used up by the blank frame and must not
                     // carry over to the next image.
                     EXPECT_EQ(image.Frame(1)->ControlExtension, nullptr);
                 }},
                {"graphic control extension cut short",
                 shortGCE,
                 "",
                 {msg::sPrematureEnd},
                 2,
                 [](const TGIFImage& image) {
                     const TGIFSubImage& blank = *image.Frame(1);
                     ASSERT_NE(blank.ControlExtension, nullptr);
                     // The flags byte that was read before the end of the file is kept.
                     EXPECT_EQ(blank.ControlExtension->ControlFlags, 1);
                     // Bit 0 is set in those flags, yet the frame does not count as transparent,
                     // because the extension was not read to its end.
                     EXPECT_FALSE(blank.HasTransparency);
                 }},
            };
    for (const Case& c : cases) RunCase(c);
}

// Calls LoadFromStream on the extension itself, without the image reader in front, so the
// introducer and label checks of the class are what is tested. The label 0xF9 is a valid one, but
// not that of a comment.
TEST(GIFReader, ExtensionReadersCheckTheirOwnHeader) {
    // Hides the Case of the file's anonymous namespace inside this test; RunCase does not take
    // this one.
    struct Case {
        const char* Name;
        Bytes Data;
        std::string Error;
    };
    const Case cases[] = {
        {"no introducer", {0x2C, 0xFE, 1, 'a', 0}, msg::sInvalidExtensionIntroducer},
        {"another class's label", {0x21, 0xF9, 1, 'a', 0}, msg::sExtensionLabelMismatch},
        {"header cut off", {0x21}, msg::sPrematureEnd},
        {"a comment", {0x21, 0xFE, 1, 'a', 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage image;
        // Image, frame and extension are each built on the one before. Locals are destroyed in
        // reverse order, so the owner outlives what points to it.
        TGIFSubImage frame(&image);
        TGIFCommentExtension comment(&frame);
        TReadOnlyMemoryStream stream(c.Data.data(), c.Data.size());
        std::string error;
        // `error` stays empty when nothing is thrown, which is what the valid comment expects. An
        // exception of another type is not caught here and fails the test.
        try {
            comment.LoadFromStream(stream);
        } catch (const GIFException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error);
    }
}

TEST(GIFReader, StreamErrorsPassThroughWithThePositionRestored) {
    // A stream whose reads fail once past a given offset, as a file with a
    // bad sector would.
    class FailingStream : public TReadOnlyMemoryStream {
    public:
        FailingStream(const Bytes& b, std::int64_t failAt)
            : TReadOnlyMemoryStream(b.data(), b.size()), failAt_(failAt) {}
        std::int64_t Read(void* buffer, std::int64_t count) override {
            // Refuses the whole read as soon as its last byte would lie past the limit, and throws
            // before the base class moves the position.
            if (Position() + count > failAt_) throw EReadError("Stream read error");
            return TReadOnlyMemoryStream::Read(buffer, count);
        }

    private:
        std::int64_t failAt_;
    };
    Bytes file = {'p', 'p'};
    // The tail is a second image: the separator and 20 zero bytes, of which 9 complete the
    // descriptor. The zero size makes it take the screen's 2 x 2.
    Append(file, Simple(Concat({Bytes{0x2C}, Bytes(20, 0)})));
    // The last 10 bytes cannot be read. That leaves 11 of the tail's 21: the 10-byte descriptor
    // and the code size, so the failure hits the second frame and not the first.
    FailingStream stream(file, static_cast<std::int64_t>(file.size()) - 10);
    // Loading starts behind the two prefix bytes, so that going back to the start of the load can
    // be told from going back to 0.
    stream.SetPosition(2);
    TGIFImage image;
    // The stream's own exception type has to arrive, not a GIFException made from it.
    EXPECT_THROW(image.LoadFromStream(stream), EReadError);
    EXPECT_EQ(stream.Position(), 2);
    // The first frame was complete and stays; the one being read when the stream failed is gone.
    EXPECT_EQ(image.FrameCount(), 1);
}

TEST(GIFReader, FailureKeepsHeaderAndCompletedFramesAndRestoresThePosition) {
    // Three bytes of something else, then a GIF of two good frames and a
    // frame behind an unknown extension.
    Bytes file = {'x', 'y', 'z'};
    Bytes gif = Header(2, 2, 2);
    Frame2x2(gif);
    Frame2x2(gif);
    // An unknown label stops the load, so the valid frame behind it is not reached and the count
    // below is 2, not 3.
    Put(gif, {0x21, 0x02, 0});
    Frame2x2(gif);
    Append(file, gif);
    // The second argument is the offset at which loading starts, behind "xyz".
    Loaded l = Load(file, 3);
    EXPECT_EQ(l.Error, msg::sUnknownExtension);
    EXPECT_EQ(l.PositionAfter, 3);
    EXPECT_EQ(l.Image->FrameCount(), 2);
    EXPECT_EQ(l.Image->Header.GlobalColors.Count, 4);
    EXPECT_EQ(Pixels(*l.Image->Frame(1)), (std::vector<std::uint8_t>{0, 1, 2, 3}));

    // Loading again replaces everything.
    const Bytes other = Simple();
    TReadOnlyMemoryStream stream(other.data(), other.size());
    l.Image->LoadFromStream(stream);
    // One frame and not three: the two kept from the failed load are cleared first.
    EXPECT_EQ(l.Image->FrameCount(), 1);
}

TEST(GIFReader, ProgressReportsLoading) {
    const Bytes file = Simple();
    TGIFImage image;
    std::vector<std::pair<TProgressStage, int>> seen;
    // Collects stage and percent of every call in order. The lambda holds `seen` by reference, so
    // the vector can be cleared and used again for the second load.
    image.OnProgress = [&](TGraphic&, TProgressStage stage, int percent, bool, const TRect&, const std::string& m) {
        EXPECT_EQ(m, msg::sProgressLoading);
        seen.emplace_back(stage, percent);
    };
    TReadOnlyMemoryStream stream(file.data(), file.size());
    image.LoadFromStream(stream);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(psStarting, 0));
    // Checks the stage alone; the percentage in between is left open.
    EXPECT_EQ(seen[1].first, psRunning);
    EXPECT_EQ(seen[2], std::make_pair(psEnding, 100));

    seen.clear();
    // Three bytes are fewer than signature and version need, so the load fails at once.
    const Bytes broken = {'G', 'I', 'F'};
    TReadOnlyMemoryStream bad(broken.data(), broken.size());
    EXPECT_THROW(image.LoadFromStream(bad), GIFException);
    // A failed load still reports its end, with 0 in place of 100, so a listener can close its
    // display either way. The last call is looked at because the number of calls before it is not
    // fixed here.
    EXPECT_EQ(seen.back(), std::make_pair(psEnding, 0));
}

// --- The pixel budget

TEST(GIFPixelBudget, HugeFrameRefusedBeforeAnyAllocation) {
    // 40 bytes: header (6), screen 1x1 without table (7), descriptor of a
    // 65535 x 65535 frame (10), code size, a sub-block of 14 bytes, terminator.
    Bytes file;
    PutText(file, "GIF89a");
    PutWord(file, 1);
    PutWord(file, 1);
    Put(file, {0, 0, 0});
    // 65535 * 65535 is 4294836225 pixels. At one byte each that is just under 4 GiB, so an
    // allocation made and used before the check would stand out clearly against the limit below.
    Descriptor(file, 0, 0, 65535, 65535);
    Put(file, {8, 14});
    for (int i = 0; i < 14; ++i) Put(file, {0});
    Put(file, {0});
    // 6 + 7 + 10 + 1 + 1 + 14 + 1 = 40. Guards the fixture against a change in the helpers.
    ASSERT_EQ(file.size(), 40u);

    // In a child process, whose peak is reset first: what the parent already
    // holds (a sanitizer's quarantine, earlier tests) is not the load's.
    const quarnet::test::ChildPeak peak = quarnet::test::PeakInChild([&] {
        const Loaded l = Load(file);
        // The answer leaves the child as one bool, since a failed EXPECT there would not count in
        // the parent. find() == 0 demands that the message begins with the text; the size may
        // follow at any place.
        return l.Error.find(msg::sFrameTooLarge) == 0 && l.Error.find("65535 x 65535") != std::string::npos;
    });
    ASSERT_TRUE(peak.Reported);
    EXPECT_TRUE(peak.Passed) << "not refused, or refused with another message";
    // A negative value means that there was no measurement. It has to be ruled out first, because
    // it would pass the upper limit below.
    ASSERT_GE(peak.GrownKB, 0) << "no /proc/self/status";
    EXPECT_LT(peak.GrownKB, 64 * 1024) << "peak memory growth in KB";
}

TEST(GIFPixelBudget, ScreenFrameAndImageLimits) {
    Bytes hugeScreen;
    PutText(hugeScreen, "GIF89a");
    PutWord(hugeScreen, 65535);
    PutWord(hugeScreen, 65535);
    Put(hugeScreen, {0, 0, 0, 0x3B});
    // Load() is given no budget, so the default limits apply. The file has no frame at all: the
    // screen size alone is enough to be refused.
    Loaded screen = Load(hugeScreen);
    EXPECT_EQ(screen.Error, std::string(msg::sScreenTooLarge) +
                                ": 65535 x 65535 pixels exceed the limit of 134217728 pixels per screen");

    // Many small frames of a large screen: each within the frame limit, all
    // of them together above the image limit.
    Bytes many = Header(100, 100, 1);
    // Each frame counts 100 * 100 = 10000 pixels, though it brings no data. Thirty of them would
    // make 300000.
    for (int i = 0; i < 30; ++i) {
        Descriptor(many, 0, 0, 0, 0);  // zero size: the frame takes the 100 x 100 screen
        Put(many, {2, 0});             // code size, no data
    }
    TGIFImage image;
    // A single screen or frame of 10000 pixels stays below the first two limits, so the total for
    // the image is the one that can be exceeded.
    image.PixelBudget = TGIFPixelBudget{20000, 20000, 250000};
    TReadOnlyMemoryStream stream(many.data(), many.size());
    try {
        image.LoadFromStream(stream);
        // FAIL() returns from the test, so the checks behind the handler do not run on an image
        // that should not have loaded.
        FAIL() << "loaded above the image budget";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), std::string(msg::sImageTooLarge) +
                                   ": 100 x 100 pixels more than the 250000 held exceed the limit of 250000 "
                                   "pixels per image");
    }
    // 25 * 10000 is exactly 250000, so reaching the limit is allowed and the 26th frame is the
    // first one refused. The 25 before it are kept.
    EXPECT_EQ(image.FrameCount(), 25);
    image.Reset();
    // Reset() has to give the held pixels back, otherwise later loads would start with a used-up
    // budget.
    EXPECT_EQ(image.PixelsHeld, 0u);

    // The first limit is one below the 10000 pixels needed; the other two are 1048576, above even
    // the 300000 of all frames. The refusal therefore comes from the first limit, before any frame
    // is complete.
    image.PixelBudget = TGIFPixelBudget{9999, 1u << 20, 1u << 20};
    TReadOnlyMemoryStream again(many.data(), many.size());
    EXPECT_THROW(image.LoadFromStream(again), GIFException);
    EXPECT_EQ(image.FrameCount(), 0);
}

// --- The picture container

TEST(GIFPicture, LoadsGIFFilesByExtension) {
    // The test registers nothing itself, so the format has to be known to TPicture already.
    const TFileFormat* format = TPicture::FindFileFormat("gif");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "GIF Image");

    const quarnet::test::TempFolder temp("gifpicture");
    const std::filesystem::path& dir = temp.Path();
    const Bytes good = Simple();
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before the picture opens it. The upper-case extension also checks that the lookup
    // ignores case.
    std::ofstream(dir / "a.GIF", std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    // A valid signature and version with no screen descriptor: the extension selects the GIF class
    // and its reader then fails.
    std::ofstream(dir / "b.gif", std::ios::binary).write("GIF89a", 6);
    TPicture picture;
    picture.LoadFromFile((dir / "a.GIF").string());
    ASSERT_NE(dynamic_cast<TGIFImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Height(), 2);
    EXPECT_THROW(picture.LoadFromFile((dir / "b.gif").string()), GIFException);
    // The picture drops its graphic on a failed load, including the good one from a.GIF. This
    // differs from TGIFImage, which keeps the frames completed before the error.
    EXPECT_EQ(picture.Graphic(), nullptr);
}

/*
 * Chooses the class for a GIF extension block and loads the block's fields from a stream.
 * ResolveExtensionClass peeks at the label, finds a class description in the label registry, lets
 * it narrow itself by the bytes that follow, and puts the stream back. The object's LoadFromStream
 * then reads the block from the introducer on; the overrides first run the base version, which
 * consumes introducer and label. Application blocks share one header reader and leave their data
 * sub-blocks to ReadAppData. Extensions also write to the frame that owns them, so their
 * destructors use the owner pointer and the frame must still exist then.
 */
#include "gif/GIFExtensions.h"

#include <cstring>

#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSubImage.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

namespace {
// Answering with the class itself ends the loop in ResolveExtensionClass; the stream is not
// touched.
TGIFExtensionClass SameClass(TGIFExtensionClass self, TStream&) { return self; }

template <class T>
TGIFExtension* CreateExtension(TGIFSubImage* owner) {
    // The caller receives a bare pointer and with it the duty to delete the object.
    return new T(owner);
}

// The parameter type admits only arrays of 12 chars, so a literal that is not 11 characters plus
// its closing zero does not compile.
std::array<std::uint8_t, 11> IdentifierBytes(const char (&text)[12]) {
    std::array<std::uint8_t, 11> bytes{};
    std::memcpy(bytes.data(), text, 11);
    return bytes;
}
}  // namespace

// --- Class descriptions

const TGIFExtensionClassInfo TGIFGraphicControlExtension::ClassInfo{
    "TGIFGraphicControlExtension", GraphicControlLabel, SameClass, CreateExtension<TGIFGraphicControlExtension>};
const TGIFExtensionClassInfo TGIFTextExtension::ClassInfo{"TGIFTextExtension", PlainTextLabel, SameClass,
                                                          CreateExtension<TGIFTextExtension>};
const TGIFExtensionClassInfo TGIFCommentExtension::ClassInfo{"TGIFCommentExtension", CommentLabel, SameClass,
                                                             CreateExtension<TGIFCommentExtension>};
// There is no create function here: ResolveExtensionClass swaps this description for
// TGIFUnknownAppExtension before returning, so it serves only as a step in the search.
const TGIFExtensionClassInfo TGIFApplicationExtension::ClassInfo{"TGIFApplicationExtension", ApplicationLabel,
                                                                 TGIFApplicationExtension::NarrowClass, nullptr};
const TGIFExtensionClassInfo TGIFUnknownAppExtension::ClassInfo{"TGIFUnknownAppExtension", ApplicationLabel,
                                                                TGIFApplicationExtension::NarrowClass,
                                                                CreateExtension<TGIFUnknownAppExtension>};
const TGIFExtensionClassInfo TGIFAppExtNSLoop::ClassInfo{
    "TGIFAppExtNSLoop", ApplicationLabel, TGIFApplicationExtension::NarrowClass, CreateExtension<TGIFAppExtNSLoop>};

// --- Registries

TExtensionList::TExtensionList() {
    entries_.push_back({&TGIFTextExtension::ClassInfo, PlainTextLabel});
    entries_.push_back({&TGIFGraphicControlExtension::ClassInfo, GraphicControlLabel});
    entries_.push_back({&TGIFCommentExtension::ClassInfo, CommentLabel});
    entries_.push_back({&TGIFApplicationExtension::ClassInfo, ApplicationLabel});
}

TGIFExtensionClass TExtensionList::FindByLabel(std::uint8_t label) const {
    // The search runs from the back, so of two entries with the same label the one added later
    // wins.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->Label == label) return it->Class;
    return nullptr;
}

TAppExtensionList::TAppExtensionList() {
    entries_.push_back({&TGIFAppExtNSLoop::ClassInfo, IdentifierBytes("NETSCAPE2.0")});
    // Both names lead to the same class; loading stores the name found in the stream, so an
    // ANIMEXTS1.0 block keeps its own.
    entries_.push_back({&TGIFAppExtNSLoop::ClassInfo, IdentifierBytes("ANIMEXTS1.0")});
}

// The pointer must lead to at least 11 readable bytes; no closing zero is needed.
TGIFExtensionClass TAppExtensionList::FindByIdentifier(const std::uint8_t* identifier) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (std::memcmp(it->Identifier.data(), identifier, 11) == 0) return it->Class;
    return nullptr;
}

TGIFExtensionClass TAppExtensionList::FindByIdentifier(const std::string& identifier) const {
    // The comparison reads 11 bytes whatever the string holds, so other lengths are turned away
    // first.
    if (identifier.size() != 11) return nullptr;
    return FindByIdentifier(reinterpret_cast<const std::uint8_t*>(identifier.data()));
}

TExtensionList& ExtensionRegistry() {
    // Built on the first call, so code that runs during static initialisation elsewhere can
    // already use the registry.
    static TExtensionList registry;
    return registry;
}

TAppExtensionList& AppExtensionRegistry() {
    static TAppExtensionList registry;
    return registry;
}

// --- TGIFExtension

TGIFExtension::TGIFExtension(TGIFSubImage* owner)
    : TGIFItem(owner != nullptr ? owner->Image : nullptr), OwnerFrame(owner) {}

TGIFExtension::~TGIFExtension() {
    if (OwnerFrame != nullptr) OwnerFrame->ExtensionList.Remove(this);
}

// The stream must stand on the label byte, one past the introducer where LoadFromStream begins.
// Returns null for an unregistered label.
TGIFExtensionClass TGIFExtension::ResolveExtensionClass(TStream& stream) {
    const std::int64_t start = stream.Position();
    std::uint8_t label = 0;
    TGIFExtensionClass found = nullptr;
    if (ReadByte(stream, label)) {
        found = ExtensionRegistry().FindByLabel(label);
        // Each question reads on from where the previous one stopped.
        while (found != nullptr) {
            // For an application block with size 11, NETSCAPE2.0 and a sub-block of size 3, the
            // first question leads to TGIFAppExtNSLoop. The second reads the 3, which is neither
            // 10 nor 11, and gets the same class back, which ends the loop.
            const TGIFExtensionClass narrower = found->NarrowClass(found, stream);
            if (narrower == found) break;
            found = narrower;
        }
    }
    stream.SetPosition(start);
    // An application block that neither names a registered identifier nor
    // has the 10 or 11 byte identifier field of an unregistered one (a
    // block size of 12 or more) is kept as unregistered data, byte for
    // byte, so the frames behind it still load and it can be written back.
    if (found == &TGIFApplicationExtension::ClassInfo) found = &TGIFUnknownAppExtension::ClassInfo;
    return found;
}

void TGIFExtension::LoadFromStream(TStream& stream) {
    std::uint8_t head[2];
    ReadExact(stream, head, 2);
    if (head[0] != ExtensionIntroducer) RaiseGIFError(sInvalidExtensionIntroducer);
    if (head[1] != ExtensionLabel()) RaiseGIFError(sExtensionLabelMismatch);
}

// --- TGIFGraphicControlExtension

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* owner) : TGIFExtension(owner) {
    // The first control extension of a frame takes the place; a later one leaves it alone.
    if (owner != nullptr && owner->ControlExtension == nullptr) owner->ControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (OwnerFrame == nullptr) return;
    if (GetTransparentFlag()) OwnerFrame->HasTransparency = false;
    // Without this the frame would keep a pointer to a destroyed object; if another extension
    // holds the place, it stays.
    if (OwnerFrame->ControlExtension == this) OwnerFrame->ControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SetTransparentFlag(bool value) {
    ControlFlags = static_cast<std::uint8_t>(value ? ControlFlags | 0x01 : ControlFlags & ~0x01);
    if (OwnerFrame != nullptr) OwnerFrame->HasTransparency = value;
}

void TGIFGraphicControlExtension::SetUserInput(bool value) {
    ControlFlags = static_cast<std::uint8_t>(value ? ControlFlags | 0x02 : ControlFlags & ~0x02);
}

void TGIFGraphicControlExtension::SetDisposal(std::uint8_t value) {
    // Disposal sits in bits 2 to 4 and the other flags are kept: flags 0x01 with value 2 become
    // 0x09. Only the low three bits of the value count, so 9 is stored as 1.
    ControlFlags = static_cast<std::uint8_t>((ControlFlags & ~0x1C) | ((value & 7) << 2));
}

void TGIFGraphicControlExtension::SetTransparentIndex(std::uint8_t value) {
    if (OwnerFrame != nullptr) {
        const int count = OwnerFrame->ActiveColorMap().Count;
        // With 4 colours the valid indices are 0 to 3, so 4 gives a warning and becomes 0. An
        // empty map offers no range to check against, and the value is taken as it is.
        if (count != 0 && value >= count) {
            ReportWarning(1, sInvalidColorIndex);
            value = 0;
        }
    }
    transparentIndex_ = value;
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    // What a short block holds is kept; the rest keeps its value.
    std::uint8_t body[6] = {BlockSize, ControlFlags, 0, 0, transparentIndex_, Terminator};
    // Fills the two zeros above with the current delay, so a read that stops before them does not
    // reset it.
    PutWord(body + 2, DelayTime);
    const std::int64_t got = stream.Read(body, 6);
    BlockSize = body[0];
    ControlFlags = body[1];
    DelayTime = GetWord(body + 2);
    transparentIndex_ = body[4];
    Terminator = body[5];
    if (got < 6) {
        ReportWarning(1, sPrematureEnd);
        return;
    }
    // ControlFlags was filled without SetTransparentFlag, so the frame has to be told here. A
    // clear flag leaves the frame's value unchanged.
    if (GetTransparentFlag() && OwnerFrame != nullptr) OwnerFrame->HasTransparency = true;
}

// --- TGIFTextExtension

void TGIFTextExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    // One size byte and twelve bytes of fields: four words from offset 1, then four single bytes
    // from offset 9.
    std::uint8_t body[13];
    ReadExact(stream, body, 13);
    BlockSize = body[0];
    GridLeft = GetWord(body + 1);
    GridTop = GetWord(body + 3);
    GridWidth = GetWord(body + 5);
    GridHeight = GetWord(body + 7);
    CellWidth = body[9];
    CellHeight = body[10];
    TextForeground = body[11];
    TextBackground = body[12];
    ReadTextSubBlocks(stream, TextLines);
}

// --- TGIFCommentExtension

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    ReadTextSubBlocks(stream, CommentLines);
}

// --- TGIFApplicationExtension

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage* owner) : TGIFExtension(owner) {}

std::string TGIFApplicationExtension::IdentifierText() const {
    // The length is passed explicitly, so a zero byte, such as the last one after a 10-byte name,
    // does not cut the text short.
    return std::string(reinterpret_cast<const char*>(Identifier.data()), Identifier.size());
}

// Expects the stream just behind the label. When the name is read in full, the stream stays behind
// it; for a size other than 10 or 11 it goes back to where it was.
TGIFExtensionClass TGIFApplicationExtension::NarrowClass(TGIFExtensionClass self, TStream& stream) {
    const std::int64_t start = stream.Position();
    std::uint8_t size = 0;
    if (!ReadByte(stream, size)) return nullptr;
    if (size == 10) {
        std::uint8_t identifier[10];
        if (stream.Read(identifier, 10) != 10) return nullptr;
        return &TGIFUnknownAppExtension::ClassInfo;
    }
    if (size == 11) {
        std::uint8_t identifier[11];
        if (stream.Read(identifier, 11) == 11) {
            const TGIFExtensionClass registered = AppExtensionRegistry().FindByIdentifier(identifier);
            return registered != nullptr ? registered : &TGIFUnknownAppExtension::ClassInfo;
        }
    }
    stream.SetPosition(start);
    return self;
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    TGIFExtension::LoadFromStream(stream);
    std::uint8_t size = 0;
    if (!ReadByte(stream, size)) RaiseGIFError(sPrematureEnd);
    if (size < 10) RaiseGIFError(sUnsupportedAppBlockSize);
    ReadExact(stream, Identifier.data(), 11);
    // Brings the stream to the end of the header whatever its size: 14 skips 3 more bytes, 11
    // moves nothing, and 10 steps back one byte so that ReadAppData sees the first sub-block's
    // size.
    stream.Seek(static_cast<std::int64_t>(size) - 11, soCurrent);
    // A 10-byte identifier field: the eleventh byte read was the size of the
    // first data sub-block, which belongs to the data, not to the name.
    if (size == 10) Identifier[10] = 0;
    ReadAppData(stream);
}

// --- TGIFBlock

void TGIFBlock::LoadFromStream(TStream& stream) { ReadExact(stream, DataBytes.data(), DataLength); }

void TGIFBlock::SaveToStream(TStream& stream) const {
    // LoadFromStream does not read this byte: ReadAppData has already taken it to create the block
    // with the right length.
    WriteByte(stream, DataLength);
    stream.WriteBuffer(DataBytes.data(), DataLength);
}

// --- TGIFUnknownAppExtension

void TGIFUnknownAppExtension::ReadAppData(TStream& stream) {
    // A second load replaces the earlier blocks instead of adding to them.
    DataBlocks.clear();
    std::uint8_t size = 0;
    if (!ReadByte(stream, size)) return;
    while (size != 0) {
        auto block = std::make_unique<TGIFBlock>(size);
        block->LoadFromStream(stream);
        DataBlocks.push_back(std::move(block));
        // A stream that ends without the zero-size terminator is accepted, and the blocks read so
        // far are kept.
        if (!ReadByte(stream, size)) return;
    }
}

// --- TGIFAppExtNSLoop

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* owner) : TGIFApplicationExtension(owner) {
    // The name for an extension made in memory; LoadFromStream overwrites it.
    std::memcpy(Identifier.data(), "NETSCAPE2.0", 11);
}

void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
    // Sub-block identifiers (low 3 bits of the first byte).
    constexpr int LoopBlock = 1;
    constexpr int BufferBlock = 2;
    for (;;) {
        std::uint8_t size = 0;
        if (!ReadByte(stream, size) || size == 0) return;
        std::uint8_t kind = 0;
        if (!ReadByte(stream, kind)) return;
        // The kind byte is part of the sub-block's size. For the bytes 3, 1, 5, 0 two are left,
        // which give a LoopCount of 5 and leave nothing to skip.
        int left = size - 1;
        if ((kind & 7) == LoopBlock) {
            if (left < 2) RaiseGIFError(sInvalidData);
            std::uint8_t field[2];
            ReadExact(stream, field, 2);
            LoopCount = GetWord(field);
            left -= 2;
        } else if ((kind & 7) == BufferBlock) {
            if (left < 4) RaiseGIFError(sInvalidData);
            std::uint8_t field[4];
            ReadExact(stream, field, 4);
            // The top byte is made unsigned before its shift, because 128 or more shifted by 24
            // does not fit a signed int.
            BufferSize = static_cast<std::uint32_t>(field[0] | (field[1] << 8) | (field[2] << 16)) |
                         (static_cast<std::uint32_t>(field[3]) << 24);
            left -= 4;
        }
        // Skips sub-blocks of other kinds and surplus bytes of known ones, so the next pass starts
        // on a size byte.
        if (left > 0) stream.Seek(left, soCurrent);
    }
}

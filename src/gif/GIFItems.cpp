/*
 * Reads the block structure of a GIF stream into objects and keeps those objects in owning lists.
 * The header takes the signature, the screen bytes and the global colour table, the image list
 * turns the blocks after them into frames, and the extension list collects the extensions in front
 * of a frame's image separator. The loaders share one stream and pass control by position: a byte
 * that shows the next block belongs to another reader is put back with a seek of -1. Warnings go
 * through the Image pointer to the owning image, while an unknown extension or a bad signature
 * raises an error.
 */
#include "gif/GIFItems.h"

#include <algorithm>

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFMessages.h"
#include "gif/GIFSubImage.h"
#include "platform/AsciiCase.h"
#include "platform/graphics/Stream.h"

using namespace quarnet::gif;

// --- TGIFItem

void TGIFItem::ReportWarning(int severity, const std::string& message) {
    // A detached item has nobody to tell, so its warning is dropped silently.
    if (Image != nullptr) Image->ReportWarning(this, severity, message);
}

void TGIFItem::SaveToFileName(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
    stream.Close();
}

void TGIFItem::LoadFromFileName(const std::string& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

// --- TGIFList

TGIFList::~TGIFList() { Clear(); }

TGIFItem* TGIFList::ItemAt(int index) const {
    // Both bounds are checked before the cast, since -1 cast to size_t would become a huge index.
    if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

// An item may be listed only once and must not be null: Clear deletes every pointer held, and
// SaveToStream calls through each without a test.
int TGIFList::Add(TGIFItem* item) {
    items_.push_back(item);
    return Count() - 1;
}

void TGIFList::Clear() {
    // The items are off the list before their destructors run, so their own
    // unlinking finds nothing to do, and freeing n items stays linear.
    std::vector<TGIFItem*> items;
    items.swap(items_);
    for (TGIFItem* item : items) delete item;
}

void TGIFList::DeleteAt(int index) {
    TGIFItem* item = ItemAt(index);
    // The entry goes before the delete, so a destructor that calls Remove finds nothing and cannot
    // shift the list a second time. A bad index has already thrown in ItemAt, with the list
    // untouched.
    items_.erase(items_.begin() + index);
    delete item;
}

void TGIFList::Remove(TGIFItem* item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
}

int TGIFList::IndexOf(const TGIFItem* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TGIFList::ReportWarning(int severity, const std::string& message) {
    if (Image != nullptr) Image->ReportWarning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (TGIFItem* item : items_) item->SaveToStream(stream);
}

// --- TGIFImageList

TGIFSubImage* TGIFImageList::SubImage(int index) const { return static_cast<TGIFSubImage*>(ItemAt(index)); }

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage& parent) {
    for (;;) {
        std::uint8_t b = 0;
        // Zero bytes between blocks are skipped as padding; running out of data here ends the load
        // quietly, with the frames read so far kept.
        do {
            if (!ReadByte(stream, b)) return;
        } while (b == 0);
        // The trailer byte is put back so that TGIFTrailer can read it and set TrailerRead.
        if (b == Trailer) {
            stream.Seek(-1, soCurrent);
            return;
        }
        if (b != ExtensionIntroducer && b != ImageSeparator) {
            ReportWarning(1, sUnknownBlockType);
            stream.Seek(-1, soCurrent);
            return;
        }
        // The frame's own loader needs the introducer or separator byte, so it is unread first.
        stream.Seek(-1, soCurrent);
        parent.CheckFrameCount();
        // A frame that fails is freed (its destructor leaves no trace).
        auto frame = std::make_unique<TGIFSubImage>(&parent);
        frame->LoadFromStream(stream);
        Add(frame.release());
        const std::int64_t size = stream.Size();
        // Progress is the position within the whole stream: 300 of 1200 bytes gives 25. An empty
        // size would divide by zero, hence the test.
        const int percent = size > 0 ? static_cast<int>(stream.Position() * 100 / size) : 0;
        parent.ReportProgress(psRunning, percent, RenderWhileLoading, sProgressLoading);
    }
}

// --- TGIFExtensionList

TGIFExtension* TGIFExtensionList::Extension(int index) const { return static_cast<TGIFExtension*>(ItemAt(index)); }

void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage& parent) {
    std::uint8_t b = 0;
    if (!ReadByte(stream, b)) return;
    // Unlike the frame loop, this one does not skip zeros: a 0 between extensions draws the
    // warning and ends the list.
    while (b != ImageSeparator && b != Trailer) {
        if (b != ExtensionIntroducer) {
            ReportWarning(1, sInvalidExtensionIntroducer);
            break;
        }
        const TGIFExtensionClass extensionClass = TGIFExtension::ResolveExtensionClass(stream);
        // An unknown label raises before any object is created, whereas a wrong introducer only
        // warns.
        if (extensionClass == nullptr || extensionClass->Create == nullptr) RaiseGIFError(sUnknownExtension);
        stream.Seek(-1, soCurrent);
        if (parent.Image != nullptr) parent.Image->CountExtensionRead();
        // The pointer owns the extension until its load succeeds, so a throwing load frees it and
        // the list never sees a half-read one.
        std::unique_ptr<TGIFExtension> extension(extensionClass->Create(&parent));
        extension->LoadFromStream(stream);
        Add(extension.release());
        if (!ReadByte(stream, b)) return;
    }
    // The byte that ended the loop belongs to the frame.
    stream.Seek(-1, soCurrent);
}

// --- TGIFHeader

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), GlobalColors(this) {}

TGIFHeader::~TGIFHeader() {
    // The image is being torn down: nothing is left to notify.
    GlobalColors.OwnerHeader = nullptr;
}

void TGIFHeader::Reset() {
    GlobalColors.Reset();
    ScreenWidth = 0;
    ScreenHeight = 0;
    ScreenFlags = 0;
    BackgroundIndex = 0;
    AspectRatio = 0;
}

TGIFFormatVersion TGIFHeader::RequiredVersion() const {
    return GlobalColors.IsSorted || AspectRatio != 0 ? fv89a : fv87a;
}

TColor TGIFHeader::BackgroundColor() { return GlobalColors.ColorAt(BackgroundIndex); }

void TGIFHeader::Assign(const TGIFHeader& source) {
    if (&source == this) return;
    ScreenWidth = source.ScreenWidth;
    ScreenHeight = source.ScreenHeight;
    ScreenFlags = source.ScreenFlags;
    BackgroundIndex = source.BackgroundIndex;
    AspectRatio = source.AspectRatio;
    GlobalColors.Assign(source.GlobalColors);
}

void TGIFHeader::Assign(const TGIFColorMap& source) {
    // Reset empties GlobalColors, so assigning the header's own table would wipe the source before
    // it is copied.
    if (&source == &GlobalColors) return;
    Reset();
    GlobalColors.Assign(source);
}

void TGIFHeader::PrepareScreen() {
    // With only a sorted global table of 3 bits, the resolution is 2 and the size 3, giving 0x80 |
    // 0x08 | 0x20 | 2 = 0xAA.
    const int globalBits = TGIFColorMap::TableBits(GlobalColors.Count);
    int resolution = globalBits - 1;
    int size = globalBits;
    if (Image != nullptr) {
        for (int i = 0; i < Image->ImageList.Count(); ++i) {
            const int bits = TGIFColorMap::TableBits(Image->ImageList.SubImage(i)->LocalColors.Count);
            resolution = std::max(resolution, bits - 1);
            size = std::max(size, bits);
        }
    }
    std::uint8_t flags = 0;
    if (GlobalColors.Count > 0) {
        flags |= 0x80;
        if (GlobalColors.IsSorted) flags |= 0x08;
    }
    // Without any table the resolution is -1 and the size 0; the masks make
    // them 0x70 and 7, as the system writes it.
    flags = static_cast<std::uint8_t>(flags | ((resolution * 16) & 0x70) | ((size - 1) & 7));
    ScreenFlags = flags;
}

void TGIFHeader::LoadFromStream(TStream& stream) {
    const std::int64_t start = stream.Position();
    char signature[6];
    ReadExact(stream, signature, 6);
    // Only the first three characters are compared, ignoring case.
    auto isGIF = [&] { return quarnet::SameTextAscii(std::string_view(signature, 3), "GIF"); };
    if (!isGIF()) {
        // Some writers put a 4-byte prefix in front of the GIF.
        stream.SetPosition(start + 4);
        ReadExact(stream, signature, 6);
        if (!isGIF()) RaiseGIFError(sInvalidSignature);
    }
    // The version bytes are not looked at: any GIF is read the same way.
    std::uint8_t screen[7];
    ReadExact(stream, screen, 7);
    ScreenWidth = GetWord(screen);
    ScreenHeight = GetWord(screen + 2);
    ScreenFlags = screen[4];
    BackgroundIndex = screen[5];
    AspectRatio = screen[6];
    // The screen size is checked before the colour table is read.
    if (Image != nullptr) Image->CheckScreenBudget(ScreenWidth, ScreenHeight);
    // The low three bits give the entry count: 0 means 2 << 0 = 2 entries, 7 means 2 << 7 = 256.
    // With bit 7 clear, the table is reset so that none survives from an earlier load.
    if (ScreenFlags & 0x80)
        GlobalColors.LoadFromStream(stream, 2 << (ScreenFlags & 7));
    else
        GlobalColors.Reset();
}

// --- TGIFTrailer

void TGIFTrailer::LoadFromStream(TStream& stream) {
    std::uint8_t b = 0;
    // A stream that just ends is accepted as it is.
    if (!ReadByte(stream, b)) return;
    // A wrong byte stays consumed and only warns; TrailerRead is set by a real trailer alone, not
    // by a stream that just ends.
    if (b != Trailer)
        ReportWarning(1, sInvalidTrailer);
    else if (Image != nullptr)
        Image->TrailerRead = true;
}

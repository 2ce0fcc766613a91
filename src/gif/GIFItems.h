// The base of every element of a GIF stream, the owning lists, the header
// (signature and logical screen) and the trailer.
//
// Defined in GIFItems.cpp (reading side): everything here except the
// SaveToStream overrides of TGIFImageList, TGIFHeader and TGIFTrailer,
// which are defined with the writer (GIFWriter.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFTypes.h"

class TStream;
class TGIFImage;
class TGIFSubImage;
class TGIFExtension;

class TGIFItem {
public:
    explicit TGIFItem(TGIFImage* image) : Image(image) {}
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;
    virtual ~TGIFItem() = default;

    // The owning image; null for a detached item.
    TGIFImage* Image;

    // The lowest version able to hold the item (used by the writer).
    virtual TGIFFormatVersion RequiredVersion() const { return fv87a; }
    // Forwards to the owning image with this item as sender.
    virtual void ReportWarning(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToFileName(const std::string& fileName);
    virtual void LoadFromFileName(const std::string& fileName);
    virtual const char* ClassName() const = 0;
};

// An owning, ordered list of items. Items that are freed directly unlink
// themselves through Remove, so the list never holds a dangling pointer.
class TGIFList {
public:
    explicit TGIFList(TGIFImage* image) : Image(image) {}
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;
    virtual ~TGIFList();

    TGIFImage* Image;

    TGIFItem* ItemAt(int index) const;  // raises ERangeError outside 0..Count-1
    int Count() const { return static_cast<int>(items_.size()); }
    // Takes ownership; returns the index.
    int Add(TGIFItem* item);
    // Deletes and frees from the front until empty.
    void Clear();
    // Removes and frees.
    void DeleteAt(int index);
    // Removes without freeing; nothing when the item is not listed.
    void Remove(TGIFItem* item);
    int IndexOf(const TGIFItem* item) const;

    virtual void ReportWarning(int severity, const std::string& message);
    // Every item's SaveToStream in order.
    virtual void SaveToStream(TStream& stream);

protected:
    std::vector<TGIFItem*> items_;
};

// The frames of an image. LoadFromStream reads the block sequence.
class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    TGIFSubImage* SubImage(int index) const;
    // Every frame in order, with "Saving..." progress after each (GIFWriter.cpp).
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream, TGIFImage& parent);
};

// The extension blocks that stood in front of one frame.
class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    TGIFExtension* Extension(int index) const;
    void LoadFromStream(TStream& stream, TGIFSubImage& parent);
};

// The signature block and the logical screen descriptor.
class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    ~TGIFHeader() override;

    // The logical screen, as the file's 7 bytes hold it.
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    // Bit 7: a global table follows; 4..6: colour resolution - 1; 3: sorted;
    // 0..2: n, the global table holding 2 << n entries.
    std::uint8_t ScreenFlags = 0;
    std::uint8_t BackgroundIndex = 0;
    std::uint8_t AspectRatio = 0;
    TGIFGlobalColorMap GlobalColors;

    // Clears the global table and zeroes the 7 screen bytes.
    void Reset();
    // fv89a when the global table is sorted or AspectRatio is non-zero.
    TGIFFormatVersion RequiredVersion() const override;
    TColor BackgroundColor();
    void Assign(const TGIFHeader& source);
    // Resets the header and copies the table.
    void Assign(const TGIFColorMap& source);
    // Rebuilds ScreenFlags from the global table and every frame's local one.
    void PrepareScreen();

    void LoadFromStream(TStream& stream) override;
    // Signature with the image's version, screen, global table (GIFWriter.cpp).
    void SaveToStream(TStream& stream) override;
    const char* ClassName() const override { return "TGIFHeader"; }
};

// The end-of-stream marker ';'. Read and checked, never kept.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    // Warns "Invalid Image trailer" when the byte that comes is not ';'.
    void LoadFromStream(TStream& stream) override;
    // Writes ';' (GIFWriter.cpp).
    void SaveToStream(TStream& stream) override;
    const char* ClassName() const override { return "TGIFTrailer"; }
};

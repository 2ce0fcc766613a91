// Extension blocks, raw data sub-blocks and the two class registries that
// map a label or an application identifier to the class reading it.
//
// Defined in GIFExtensions.cpp (reading side): everything here except the
// SaveToStream overrides and WriteAppData, which are defined with the writer
// (GIFWriter.cpp). TGIFBlock::SaveToStream is defined here too.
//
// Classes as values: the registries and NarrowClass deal in classes, not
// objects, so every concrete extension class has one static
// TGIFExtensionClassInfo (its ClassInfo) that names it, gives its label and
// its class-level NarrowClass, and creates instances.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFItems.h"
#include "gif/GIFTypes.h"

class TStream;
class TGIFSubImage;
class TGIFExtension;

struct TGIFExtensionClassInfo;
using TGIFExtensionClass = const TGIFExtensionClassInfo*;

struct TGIFExtensionClassInfo {
    const char* Name;
    std::uint8_t Label;
    // May answer a more specific class after looking at the bytes after the
    // label; answers self (the class asked) when it cannot tell more.
    TGIFExtensionClass (*NarrowClass)(TGIFExtensionClass self, TStream& stream);
    // Null for a class that has no instances of its own.
    TGIFExtension* (*Create)(TGIFSubImage* owner);
};

class TGIFExtension : public TGIFItem {
public:
    // Takes the subimage in front of whose image the extension stands.
    explicit TGIFExtension(TGIFSubImage* owner);
    // Leaves the subimage's extension list.
    ~TGIFExtension() override;

    TGIFSubImage* OwnerFrame;

    virtual std::uint8_t ExtensionLabel() const = 0;
    virtual TGIFExtensionClass ClassType() const = 0;
    // With the stream just after the '!': the class that reads the block, or
    // null. The stream stands where it stood afterwards.
    static TGIFExtensionClass ResolveExtensionClass(TStream& stream);

    TGIFFormatVersion RequiredVersion() const override { return fv89a; }
    // Writes '!' and the label.
    void SaveToStream(TStream& stream) override;
    // Reads and checks '!' and the label.
    void LoadFromStream(TStream& stream) override;
    const char* ClassName() const override { return ClassType()->Name; }
};

// Label 0xF9: delay, disposal and transparency of the frame.
class TGIFGraphicControlExtension : public TGIFExtension {
public:
    // Becomes the frame's ControlExtension when it has none yet.
    explicit TGIFGraphicControlExtension(TGIFSubImage* owner);
    // Clears the frame's HasTransparency if its own flag was set, and its
    // ControlExtension if it was this one.
    ~TGIFGraphicControlExtension() override;
    static const TGIFExtensionClassInfo ClassInfo;

    // The 6 bytes after the label, as the file holds them.
    std::uint8_t BlockSize = 4;
    // Bit 0: TransparentFlag; 1: UserInput; 2..4: Disposal.
    std::uint8_t ControlFlags = 0;
    std::uint16_t DelayTime = 0;  // hundredths of a second
    std::uint8_t Terminator = 0;

    bool GetTransparentFlag() const { return (ControlFlags & 0x01) != 0; }
    // Setting it also sets the frame's HasTransparency.
    void SetTransparentFlag(bool value);
    bool GetUserInput() const { return (ControlFlags & 0x02) != 0; }
    void SetUserInput(bool value);
    std::uint8_t GetDisposal() const { return static_cast<std::uint8_t>((ControlFlags >> 2) & 7); }
    void SetDisposal(std::uint8_t value);
    std::uint8_t GetTransparentIndex() const { return transparentIndex_; }
    // An index not below the count of the frame's ActiveColorMap (when that
    // is non-zero) warns "Invalid color index" and stores 0.
    void SetTransparentIndex(std::uint8_t value);

    std::uint8_t ExtensionLabel() const override { return quarnet::gif::GraphicControlLabel; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

private:
    std::uint8_t transparentIndex_ = 0;
};

// Label 0x01: plain text.
class TGIFTextExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static const TGIFExtensionClassInfo ClassInfo;

    TGIFStrings TextLines;
    // The 13 bytes after the label, as the file holds them.
    std::uint8_t BlockSize = 12;
    std::uint16_t GridLeft = 0;
    std::uint16_t GridTop = 0;
    std::uint16_t GridWidth = 0;
    std::uint16_t GridHeight = 0;
    std::uint8_t CellWidth = 0;
    std::uint8_t CellHeight = 0;
    std::uint8_t TextForeground = 0;
    std::uint8_t TextBackground = 0;

    std::uint8_t ExtensionLabel() const override { return quarnet::gif::PlainTextLabel; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
};

// Label 0xFE: comment.
class TGIFCommentExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static const TGIFExtensionClassInfo ClassInfo;

    TGIFStrings CommentLines;

    std::uint8_t ExtensionLabel() const override { return quarnet::gif::CommentLabel; }
    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
};

// Label 0xFF: application data. Abstract: the registry's answer for this
// label is narrowed to one of the subclasses before anything is created.
class TGIFApplicationExtension : public TGIFExtension {
public:
    explicit TGIFApplicationExtension(TGIFSubImage* owner);
    // Describes the label's entry; Create is null.
    static const TGIFExtensionClassInfo ClassInfo;
    // Shared by the subclasses (they inherit it).
    static TGIFExtensionClass NarrowClass(TGIFExtensionClass self, TStream& stream);

    // 8 bytes application identifier, then 3 bytes authentication code.
    std::array<std::uint8_t, 11> Identifier{};
    std::string IdentifierText() const;  // the 11 bytes as characters

    virtual void WriteAppData(TStream& stream) = 0;
    virtual void ReadAppData(TStream& stream) = 0;

    std::uint8_t ExtensionLabel() const override { return quarnet::gif::ApplicationLabel; }
    // '!', 0xFF, 11, the identifier, then WriteAppData.
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;
};

// One raw data sub-block.
class TGIFBlock {
public:
    // DataLength 1..255 bytes, zero-filled.
    explicit TGIFBlock(std::uint8_t length) : DataLength(length), DataBytes(length, 0) {}
    std::uint8_t DataLength;
    std::vector<std::uint8_t> DataBytes;
    // Exactly DataLength bytes.
    void LoadFromStream(TStream& stream);
    // The length byte, then the bytes.
    void SaveToStream(TStream& stream) const;
};

// An application extension whose identifier is not registered: its data
// sub-blocks are kept byte for byte.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    static const TGIFExtensionClassInfo ClassInfo;

    std::vector<std::unique_ptr<TGIFBlock>> DataBlocks;

    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void WriteAppData(TStream& stream) override;
    void ReadAppData(TStream& stream) override;
};

// "NETSCAPE2.0" and "ANIMEXTS1.0": the loop count of an animation.
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    // Identifier "NETSCAPE2.0", both numbers 0.
    explicit TGIFAppExtNSLoop(TGIFSubImage* owner);
    static const TGIFExtensionClassInfo ClassInfo;

    std::uint16_t LoopCount = 0;  // 0 = loop without end
    std::uint32_t BufferSize = 0;

    TGIFExtensionClass ClassType() const override { return &ClassInfo; }
    void WriteAppData(TStream& stream) override;
    void ReadAppData(TStream& stream) override;
};

// The registry of extension classes by label. A single instance, created on
// first use, filled by its constructor only.
class TExtensionList {
public:
    struct Entry {
        TGIFExtensionClass Class;
        std::uint8_t Label;
    };
    TExtensionList();
    // From the last entry to the first (a later entry wins); null if none.
    TGIFExtensionClass FindByLabel(std::uint8_t label) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The registry of application extension classes by their 11-byte
// identifier (compared exactly, case matters).
class TAppExtensionList {
public:
    struct Entry {
        TGIFExtensionClass Class;
        std::array<std::uint8_t, 11> Identifier;
    };
    TAppExtensionList();
    TGIFExtensionClass FindByIdentifier(const std::uint8_t* identifier) const;
    TGIFExtensionClass FindByIdentifier(const std::string& identifier) const;
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

TExtensionList& ExtensionRegistry();
TAppExtensionList& AppExtensionRegistry();

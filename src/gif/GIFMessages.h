// The codec's texts, in one place. They are the system's own (English only):
// use these constants, never retype a message.
#pragma once

namespace quarnet::gif {

// Errors and warnings of the object model.
inline constexpr const char* sInvalidColorIndex = "Invalid color index";
inline constexpr const char* sColorTableEmpty = "Color table is empty";
inline constexpr const char* sImageEmpty = "Image is empty";
inline constexpr const char* sImageWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* sImageHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* sColorTableOverflow = "Color table overflow";
inline constexpr const char* sUnsupportedObject = "Object type not supported for operation";

// Reading.
inline constexpr const char* sPrematureEnd = "Premature end of data";
inline constexpr const char* sInvalidSignature = "Invalid GIF signature";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
inline constexpr const char* sInvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* sExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sUnsupportedAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* sInvalidData = "Invalid GIF data";
inline constexpr const char* sUnknownBlockType = "Unknown GIF block type";
inline constexpr const char* sImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* sInvalidTrailer = "Invalid Image trailer";

// LZW decoding.
inline constexpr const char* sDecoderUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* sCircularTableEntry = "Circular decoder table entry";

// Rendering and colour reduction.
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sDIBAllocFailed = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sInvalidImageDimensions = "Invalid image dimensions";
inline constexpr const char* sImageHasNoDIB = "Image has no DIB";

// Writing.
inline constexpr const char* sUnsupportedVersion = "Unsupported GIF version";
inline constexpr const char* sColorNotInTable = "Color not in color table";
inline constexpr const char* sInvalidStreamOperation = "Invalid stream operation";

// Progress texts.
inline constexpr const char* sProgressLoading = "Loading...";
inline constexpr const char* sProgressRendering = "Rendering...";
inline constexpr const char* sProgressConverting = "Converting...";
inline constexpr const char* sProgressSaving = "Saving...";
inline constexpr const char* sProgressCopying = "Copying...";

// The picture format's description in the picture container.
inline constexpr const char* sGIFImageDescription = "GIF Image";

// Texts of our own, for situations the system has no message for.
// A code size above 12 needs table entries beyond the 4096 a GIF decoder has.
inline constexpr const char* sCodeSizeTooLarge = "Invalid LZW code size";
// The pixel budget (see PixelBudget in GIFTypes.h); %s parts are filled in
// by the guard with the sizes and the limit.
inline constexpr const char* sFrameTooLarge = "GIF frame too large";
inline constexpr const char* sScreenTooLarge = "GIF logical screen too large";
inline constexpr const char* sImageTooLarge = "GIF frames too large in total";
inline constexpr const char* sFrameOffScreen = "GIF frames too far outside the logical screen";
inline constexpr const char* sFramesTooLargeForData = "GIF frames too large for their data";
// The object budget (see TGIFObjectBudget in GIFTypes.h).
inline constexpr const char* sTooManyFrames = "Too many GIF frames";
inline constexpr const char* sTooManyExtensions = "Too many GIF extensions";
// The last warning of a load that had more than the budget lets through:
// "and " N " more warnings".
inline constexpr const char* sMoreWarningsOpen = "and ";
inline constexpr const char* sMoreWarningsClose = " more warnings";

}  // namespace quarnet::gif

// Weak stand-ins for the operations that the writing side defines (writer,
// rendering, import), so that the reading side links and runs on its own
// while those land. A real definition anywhere in the library replaces its
// stand-in at link time; a stand-in that is still reached raises.
//
// Remove an entry when its real definition exists; remove the file when
// all have landed.
#include <string>

#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"

// A weak definition (a GCC and Clang attribute) gives way to a strong one of the same symbol at
// link time, with no duplicate-definition error. The macro stays local to this .cpp: a real
// definition carrying the same mark would be weak too and no longer sure to win.
#define QUARNET_PENDING __attribute__((weak))

namespace {
[[noreturn]] void NotBuilt(const char* operation) {
    RaiseGIFError(std::string(operation) + " is not available in this build");
}
}  // namespace

QUARNET_PENDING void WriteTextSubBlocks(TStream&, const TGIFStrings&) { NotBuilt("WriteTextSubBlocks"); }

QUARNET_PENDING void TGIFColorMap::SaveToStream(TStream&) const { NotBuilt("TGIFColorMap.SaveToStream"); }
QUARNET_PENDING int TGIFColorMap::AppendColor(TColor) { NotBuilt("TGIFColorMap.AppendColor"); }
// Raises for any colour, present or not, so a caller gets no "not found" value from it.
QUARNET_PENDING int TGIFColorMap::FindColor(TColor) const { NotBuilt("TGIFColorMap.FindColor"); }
QUARNET_PENDING int TGIFColorMap::FindOrAppend(TColor) { NotBuilt("TGIFColorMap.FindOrAppend"); }
QUARNET_PENDING void TGIFColorMap::RemoveAt(int) { NotBuilt("TGIFColorMap.RemoveAt"); }
QUARNET_PENDING void TGIFColorMap::LoadFromPalette(HPALETTE) { NotBuilt("TGIFColorMap.LoadFromPalette"); }
QUARNET_PENDING void TGIFColorMap::LoadFromQuads(const std::uint8_t*, int) { NotBuilt("TGIFColorMap.LoadFromQuads"); }
QUARNET_PENDING void TGIFColorMap::LoadFromDIBTable(const std::vector<TRGBQuad>&) {
    NotBuilt("TGIFColorMap.LoadFromDIBTable");
}
QUARNET_PENDING void TGIFColorMap::SortByUse() { NotBuilt("TGIFColorMap.SortByUse"); }
// The text leaves out the class, so it reads the same as the one from
// TGIFLocalColorMap::CountUsage.
QUARNET_PENDING void TGIFGlobalColorMap::CountUsage(std::array<int, 256>&) { NotBuilt("CountUsage"); }
QUARNET_PENDING void TGIFGlobalColorMap::RemapPixels(const std::array<std::uint8_t, 256>&) {
    NotBuilt("RemapPixels");
}
// Despite the bool, no false comes back to mean "not sorted": control leaves through the
// exception.
QUARNET_PENDING bool TGIFGlobalColorMap::TrySortByUse() { NotBuilt("TrySortByUse"); }
QUARNET_PENDING void TGIFLocalColorMap::CountUsage(std::array<int, 256>&) { NotBuilt("CountUsage"); }
QUARNET_PENDING void TGIFLocalColorMap::RemapPixels(const std::array<std::uint8_t, 256>&) {
    NotBuilt("RemapPixels");
}
QUARNET_PENDING bool TGIFLocalColorMap::TrySortByUse() { NotBuilt("TrySortByUse"); }

QUARNET_PENDING void TGIFImageList::SaveToStream(TStream&) { NotBuilt("TGIFImageList.SaveToStream"); }
QUARNET_PENDING void TGIFHeader::SaveToStream(TStream&) { NotBuilt("TGIFHeader.SaveToStream"); }
QUARNET_PENDING void TGIFTrailer::SaveToStream(TStream&) { NotBuilt("TGIFTrailer.SaveToStream"); }

// This overrides a virtual, so the class's vtable refers to it and linking needs a body even if no
// frame is ever saved.
QUARNET_PENDING void TGIFSubImage::SaveToStream(TStream&) { NotBuilt("TGIFSubImage.SaveToStream"); }
QUARNET_PENDING void TGIFSubImage::PrepareDescriptor() { NotBuilt("PrepareDescriptor"); }
QUARNET_PENDING void TGIFSubImage::WriteImageData(TStream&) { NotBuilt("WriteImageData"); }
// Each Assign overload has its own symbol, so one can be replaced while the other two still raise,
// all with the same text.
QUARNET_PENDING void TGIFSubImage::Assign(const TGIFSubImage&) { NotBuilt("TGIFSubImage.Assign"); }
QUARNET_PENDING void TGIFSubImage::Assign(const TGraphic&) { NotBuilt("TGIFSubImage.Assign"); }
QUARNET_PENDING void TGIFSubImage::Assign(const TPicture&) { NotBuilt("TGIFSubImage.Assign"); }
QUARNET_PENDING void TGIFSubImage::PlaceFrame(int, int, int, int) { NotBuilt("PlaceFrame"); }
QUARNET_PENDING void TGIFSubImage::AssignTo(TBitmap&) { NotBuilt("TGIFSubImage.AssignTo"); }
QUARNET_PENDING TBitmap* TGIFSubImage::GetFrameBitmap() { NotBuilt("GetFrameBitmap"); }
QUARNET_PENDING HPALETTE TGIFSubImage::GetFramePalette() { NotBuilt("GetFramePalette"); }
QUARNET_PENDING bool TGIFSubImage::HasMask() { NotBuilt("HasMask"); }
QUARNET_PENDING void TGIFSubImage::DrawFrame(TCanvas&, const TRect&, bool, bool) { NotBuilt("DrawFrame"); }
QUARNET_PENDING void TGIFSubImage::DrawFrameAt(TCanvas&, const TRect&, bool, bool) { NotBuilt("DrawFrameAt"); }
QUARNET_PENDING TRect TGIFSubImage::ScaleToScreen(const TRect&) const { NotBuilt("ScaleToScreen"); }
QUARNET_PENDING TRect TGIFSubImage::FrameRect() const { NotBuilt("FrameRect"); }

QUARNET_PENDING void TGIFExtension::SaveToStream(TStream&) { NotBuilt("TGIFExtension.SaveToStream"); }
// These four SaveToStream bodies share one text, so the message alone does not tell which
// extension was being saved.
QUARNET_PENDING void TGIFGraphicControlExtension::SaveToStream(TStream&) { NotBuilt("SaveToStream"); }
QUARNET_PENDING void TGIFTextExtension::SaveToStream(TStream&) { NotBuilt("SaveToStream"); }
QUARNET_PENDING void TGIFCommentExtension::SaveToStream(TStream&) { NotBuilt("SaveToStream"); }
QUARNET_PENDING void TGIFApplicationExtension::SaveToStream(TStream&) { NotBuilt("SaveToStream"); }
QUARNET_PENDING void TGIFUnknownAppExtension::WriteAppData(TStream&) { NotBuilt("WriteAppData"); }
QUARNET_PENDING void TGIFAppExtNSLoop::WriteAppData(TStream&) { NotBuilt("WriteAppData"); }

// Raises before touching the stream, so this call leaves no partial output behind.
QUARNET_PENDING void TGIFImage::SaveToStream(TStream&) { NotBuilt("TGIFImage.SaveToStream"); }
QUARNET_PENDING TGIFFormatVersion TGIFImage::RequiredVersion() const { NotBuilt("TGIFImage.RequiredVersion"); }
QUARNET_PENDING void TGIFImage::AssignTo(TGraphic&) const { NotBuilt("TGIFImage.AssignTo"); }
QUARNET_PENDING void TGIFImage::Draw(TCanvas&, const TRect&) const { NotBuilt("TGIFImage.Draw"); }
QUARNET_PENDING HPALETTE TGIFImage::GetPalette() const { NotBuilt("TGIFImage.GetPalette"); }
QUARNET_PENDING TBitmap* TGIFImage::GetRenderedBitmap() const { NotBuilt("GetRenderedBitmap"); }
// Raises instead of answering false, so a caller choosing a palette does not quietly take the
// non-web path.
QUARNET_PENDING bool TGIFImage::UseWebPalette() const { NotBuilt("UseWebPalette"); }
QUARNET_PENDING void TGIFImage::Assign(const TGraphic&) { NotBuilt("TGIFImage.Assign"); }
QUARNET_PENDING void TGIFImage::Assign(const TGIFSubImage&) { NotBuilt("TGIFImage.Assign"); }
QUARNET_PENDING void TGIFImage::Assign(const TPicture&) { NotBuilt("TGIFImage.Assign"); }
// Raises without storing the pointer, so the frame joins no list and stays with the caller.
QUARNET_PENDING int TGIFImage::AppendFrame(TGIFSubImage*) { NotBuilt("AppendFrame"); }
QUARNET_PENDING int TGIFImage::AppendFrame(const TGraphic&) { NotBuilt("AppendFrame"); }

// Placeholder until the libjpeg binding lands.
#include "platform/graphics/Jpeg.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Stream.h"

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;
int TJPEGImage::GetWidth() const { return width_; }
int TJPEGImage::GetHeight() const { return height_; }
void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
bool TJPEGImage::GetEmpty() const { return data_.empty() && !bitmap_; }
void TJPEGImage::LoadFromStream(TStream&) { throw EJPEG("JPEG reading is not built yet"); }
void TJPEGImage::SaveToStream(TStream&) { throw EJPEG("JPEG writing is not built yet"); }
void TJPEGImage::Assign(const TGraphic& source) { TGraphic::Assign(source); }
void TJPEGImage::Draw(TCanvas&, const TRect&) const {}
const TBitmap& TJPEGImage::Bitmap() const { throw EJPEG("JPEG reading is not built yet"); }
void TJPEGImage::FreeBitmap() { bitmap_.reset(); }
void TJPEGImage::AssignTo(TGraphic& dest) const { TGraphic::AssignTo(dest); }
namespace quarnet {
bool ReadJPEGSize(const std::uint8_t*, std::size_t, int&, int&) { return false; }
}  // namespace quarnet

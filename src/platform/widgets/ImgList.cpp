/*
 * Stores bitmaps that share the list's current size. Add copies or redraws its input to that size,
 * and SetSize drops the stored images when the size changes, which keeps them uniform. Indexes are
 * vector positions, so after Delete(0) the former image 1 is image 0.
 */
#include "platform/widgets/ImgList.h"

#include "platform/graphics/Canvas.h"

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList() = default;

void TImageList::SetSize(int width, int height) {
    if (width < 1 || height < 1 || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    images_.clear();
}

int TImageList::Add(const TBitmap& image) {
    auto copy = std::make_unique<TBitmap>();
    if (image.GetWidth() == width_ && image.GetHeight() == height_) {
        copy->Assign(image);
    } else {
        copy->SetPixelFormat(pf24bit);
        copy->SetSize(width_, height_);
        image.Draw(copy->Canvas(), Rect(0, 0, width_, height_));
    }
    images_.push_back(std::move(copy));
    return Count() - 1;
}

bool TImageList::GetBitmap(int index, TBitmap& dest) const {
    const TBitmap* image = Image(index);
    if (image == nullptr) return false;
    dest.Assign(*image);
    return true;
}

const TBitmap* TImageList::Image(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    // The list keeps ownership: the pointer survives Add, but dangles once Delete, Clear or a size
    // change removes the image.
    return images_[static_cast<size_t>(index)].get();
}

void TImageList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    images_.erase(images_.begin() + index);
}

void TImageList::Clear() { images_.clear(); }

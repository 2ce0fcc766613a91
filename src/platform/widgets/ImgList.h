// TImageList: a list of same-sized images (bitmaps), addressed by index.
//
//   auto* list = new TImageList(form);
//   list->SetSize(32, 32);
//   list->Add(bitmap);          // a copy of the bitmap, stretched if needed
//   list->GetBitmap(0, out);    // copies image 0 into out
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/widgets/Controls.h"

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* owner);
    ~TImageList() override;
    std::string ClassName() const override { return "TImageList"; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Clears the list when the size changes (as the class library does).
    void SetSize(int width, int height);
    int Count() const { return static_cast<int>(images_.size()); }
    // Adds a copy (drawn to the list's size when the sides differ); returns
    // its index.
    int Add(const TBitmap& image);
    // Copies image index into dest (resized to the list's size); false when
    // index is out of range.
    bool GetBitmap(int index, TBitmap& dest) const;
    const TBitmap* Image(int index) const;  // null out of range
    void Delete(int index);
    void Clear();

private:
    int width_ = 16;
    int height_ = 16;
    std::vector<std::unique_ptr<TBitmap>> images_;
};

// TJPEGImage: a JPEG picture over libjpeg.
//
// Loading keeps the compressed bytes and decodes on first need (size comes
// from the header alone); Assign(TBitmap) keeps a copy of the bitmap and
// compresses it when saved. Decompression is full scale with the best-quality
// settings (slow integer DCT, fancy upsampling) into a 24-bit bitmap;
// compression is quality 90, colour, baseline. libjpeg's errors become
// EJPEG with libjpeg's own message.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/graphics/Graphic.h"

class TBitmap;

class EJPEG : public EInvalidGraphic {
    using EInvalidGraphic::EInvalidGraphic;
};

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;

    int GetWidth() const override;
    int GetHeight() const override;
    void SetWidth(int value) override;   // raises EInvalidGraphicOperation
    void SetHeight(int value) override;  // raises EInvalidGraphicOperation
    bool GetEmpty() const override;

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void Assign(const TGraphic& source) override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    const char* ClassName() const override { return "TJPEGImage"; }

    int CompressionQuality = 90;
    bool Grayscale = false;
    bool ProgressiveEncoding = false;

    // The decoded picture (24 bits), decoded once and kept.
    const TBitmap& Bitmap() const;
    // Drops the decoded copy, keeping the compressed bytes.
    void FreeBitmap();

protected:
    void AssignTo(TGraphic& dest) const override;

private:
    std::vector<std::uint8_t> data_;   // compressed bytes, empty until loaded or compressed
    mutable std::unique_ptr<TBitmap> bitmap_;
    int width_ = 0;
    int height_ = 0;
};

namespace quarnet {
// Reads the picture size from a JPEG file's header without decoding it.
// Returns false when the bytes are not a readable JPEG header.
bool ReadJPEGSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
}  // namespace quarnet

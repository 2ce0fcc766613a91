// TPicture: holds one graphic of any registered kind and picks the kind by
// file extension when loading.
//
// Kinds register with RegisterFileFormat; the graphics library registers
// "bmp" (TBitmap) and "jpg"/"jpeg" (TJPEGImage), the GIF codec adds "gif".
// The registry is process-wide.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphic.h"

class TBitmap;

struct TFileFormat {
    std::string Extension;    // lower case, without the dot
    std::string Description;  // "GIF Image", "JPEG-Grafikdatei", ...
    std::function<std::unique_ptr<TGraphic>()> Create;
};

class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return graphic_.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic);
    void Clear() { SetGraphic(nullptr); }
    int Width() const;
    int Height() const;
    // Raises EInvalidGraphic "Unknown picture file extension (.xyz)" when no
    // kind is registered for the extension; the picture is empty afterwards
    // whenever loading fails.
    void LoadFromFile(const TFileName& fileName);
    void SaveToFile(const std::string& fileName);
    // The graphic as a bitmap; a graphic of another kind is replaced by an
    // empty bitmap first, as the class library does.
    TBitmap& Bitmap();

    static void RegisterFileFormat(TFileFormat format);
    static void UnregisterFileFormat(const std::string& extension);
    // Null when no kind is registered for the extension (with or without dot).
    static const TFileFormat* FindFileFormat(const std::string& extension);
    static std::vector<TFileFormat> FileFormats();

    std::function<void(TPicture&)> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

// TGraphic: the base of every picture kind (bitmap, JPEG, GIF).
//
// Assign follows the class library's double dispatch: a graphic that does not
// know the source asks the source to AssignTo it, and a pair that neither side
// knows raises EConvertError.
#pragma once

#include <functional>
#include <string>

#include "platform/graphics/Palette.h"
#include "platform/graphics/Stream.h"
#include "platform/graphics/Types.h"

class TCanvas;
class TStream;

enum TProgressStage { psStarting, psRunning, psEnding };

class TGraphic;
// sender, stage, percent done, whether to redraw now, the area, a message.
using TProgressEvent = std::function<void(TGraphic& sender, TProgressStage stage, int percentDone, bool redrawNow,
                                          const TRect& area, const std::string& msg)>;

class TGraphic {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    virtual ~TGraphic() = default;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual bool GetEmpty() const = 0;
    virtual bool GetTransparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    // The graphic's own palette handle (it keeps ownership), or null.
    virtual HPALETTE GetPalette() const { return nullptr; }
    // Takes ownership of the handle where the graphic keeps palettes.
    virtual void SetPalette(HPALETTE palette);

    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    // Reads the whole file into memory first, then LoadFromStream.
    virtual void LoadFromFile(const TFileName& fileName);
    virtual void SaveToFile(const std::string& fileName);

    virtual void Assign(const TGraphic& source);
    // Draws the graphic into rect of the canvas, stretched to fill it.
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
    // A short name of the class for messages ("TBitmap", "TJPEGImage", ...).
    virtual const char* ClassName() const = 0;

    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    std::function<void(TGraphic&)> OnChange;
    TProgressEvent OnProgress;

protected:
    // Copies this graphic into dest; the default raises EConvertError.
    virtual void AssignTo(TGraphic& dest) const;
    void Changed();
    void Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& area, const std::string& msg);
    // Lets Assign reach another graphic's AssignTo.
    static void CallAssignTo(const TGraphic& source, TGraphic& dest) { source.AssignTo(dest); }

private:
    bool transparent_ = false;
    bool modified_ = false;
};

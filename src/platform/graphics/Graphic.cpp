/*
 * Supplies the picture kinds' defaults: files pass through memory to the virtual stream methods,
 * and unmatched assignments end in an exception.
 */
#include "platform/graphics/Graphic.h"

#include "platform/Exceptions.h"
#include "platform/graphics/Stream.h"

void TGraphic::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    Changed();
}

// No palette is kept here, so the handle is freed at once; callers must not use it afterwards.
void TGraphic::SetPalette(HPALETTE palette) { DeletePalette(palette); }

void TGraphic::LoadFromFile(const TFileName& fileName) {
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) {
    TMemoryStream stream;
    // If this throws, the file on disk has not been touched yet.
    SaveToStream(stream);
    stream.SaveToFile(fileName);
}

void TGraphic::Assign(const TGraphic& source) { source.AssignTo(*this); }

void TGraphic::AssignTo(TGraphic& dest) const {
    throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + dest.ClassName());
}

void TGraphic::Changed() {
    // Set first, so the handler sees Modified() true and may clear it.
    modified_ = true;
    if (OnChange) OnChange(*this);
}

void TGraphic::Progress(TProgressStage stage, int percentDone, bool redrawNow, const TRect& area,
                        const std::string& msg) {
    if (OnProgress) OnProgress(*this, stage, percentDone, redrawNow, area, msg);
}

// RunInputs: what a gallery run reads besides its view.
//
// The settings are read at each use, never copied: the window hands the
// module's own object, which its edits change between runs; the command
// line and the tests hand one of their own. The language is that of the
// run's texts (page, status line, refusals).
#pragma once

#include "gallery/GallerySettings.h"

namespace quarnet {

class RunNames;

struct RunInputs {
    const TGallerySettings& Settings;
    bool English = false;
    // The names of the run under way (null outside a run and before its
    // list is known): no two listed pictures share an output.
    const RunNames* Names = nullptr;
};

}  // namespace quarnet

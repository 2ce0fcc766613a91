// The gallery run: MakeGallery writes the index page of one folder, with a
// thumbnail per picture, and the helpers it is built from.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "gallery/GalleryView.h"
#include "gallery/RunInputs.h"

namespace quarnet {

class TextFile;

// A template opened for reading, or null when there is none to read (see
// Gallery.cpp for which are skipped, and warned of); its lines then go into
// a page by CopyLines.
std::unique_ptr<TextFile> OpenTemplate(const std::string& source);
void CopyLines(TextFile& source, TextFile& target);

// A local date and time, as the page head prints it.
struct LocalDateTime {
    int Year = 0;
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;   // 0..23
    int Minute = 0;
    int Second = 0;
};

// The clock of a run; tests pin it.
using GalleryClock = std::function<LocalDateTime()>;
// The system's local time now.
LocalDateTime LocalNow();

// An error as a program that names files tells it on one line: the file and
// the reason, then the class library's terse text ("Error 2") where that
// says less.
std::string DescribedError(const std::exception& error);

}  // namespace quarnet

// One gallery run over Folder (a full path without trailing separator, except
// "/"), which the caller has made the current directory, by the settings and
// in the language of inputs. The run talks to its window only through view. Errors propagate (EInOutError for the page
// and the templates, the thumbnail maker's errors).
void MakeGallery(const std::string& Folder, quarnet::GalleryView& view, const quarnet::RunInputs& inputs,
                 const quarnet::GalleryClock& clock = quarnet::LocalNow);

// Appends every line of Source to the existing Target, each ending in CR LF;
// does nothing when there is no file Source.
void AppendTextFile(const std::string& Source, const std::string& Target);

// Size in bytes of the file Path itself (never taken as a pattern); 0 when
// there is no such file.
std::int64_t FileSizeOf(const std::string& Path);

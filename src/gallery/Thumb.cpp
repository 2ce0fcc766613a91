#include "gallery/Thumb.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gallery/BmpThumb.h"
#include "gallery/ConverterMark.h"
#include "gallery/GalleryFiles.h"
#include "gallery/GallerySettings.h"
#include "gallery/GifThumb.h"
#include "gallery/JpegThumb.h"
#include "gallery/Orientation.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/StillThumb.h"
#include "gallery/WriteGuard.h"
#include "gif/GIFImage.h"
#include "platform/AsciiCase.h"
#include "platform/Exceptions.h"
#include "platform/files/Files.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/ColorProfile.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Lanczos.h"
#include "platform/graphics/Stream.h"

namespace quarnet {

std::string LowerExtensionOf(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return {};
    return LowerAscii(name.substr(dot));
}

std::string ChangeToJpg(const std::string& name) {
    // The extension of the last part only: a dot in a folder's name is none.
    auto dot = name.find_last_of('.');
    for (std::size_t i = dot == std::string::npos ? 0 : dot; i < name.size(); ++i)
        if (files::IsSeparator(name[i])) dot = std::string::npos;
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".jpg";
}

std::string FitFileName(const std::string& file) {
    constexpr std::size_t Longest = 255;  // bytes of one name, on the usual file systems
    if (file.size() <= Longest) return file;
    const auto dot = file.find_last_of('.');
    const std::string ext = dot != std::string::npos && file.size() - dot <= 16 ? file.substr(dot) : std::string();
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a of the whole name: the shortened ones stay apart
    for (const char c : file) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(digest));
    std::size_t keep = Longest - ext.size() - std::strlen(tail);
    // Never half a UTF-8 letter.
    while (keep > 0 && (static_cast<unsigned char>(file[keep]) & 0xC0) == 0x80) --keep;
    return file.substr(0, keep) + tail + ext;
}

std::string ThumbPathOf(const std::string& name, const TGallerySettings& settings, int suffix) {
    return settings.ThumbDir + "/" + FitFileName(WithSuffix(settings.ThumbPrefix + name, suffix));
}

std::string ThumbPathOf(const std::string& name, const RunInputs& run) {
    return ThumbPathOf(name, run.Settings, run.Names != nullptr ? run.Names->ThumbSuffix(name) : 0);
}

std::string ConversionOf(const std::string& name, const RunInputs& run) {
    return ChangeToJpg(WithSuffix(name, run.Names != nullptr ? run.Names->ConversionSuffix(name) : 0));
}

std::string FilePartOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

void SizeThumbBitmap(TBitmap& bitmap, std::int32_t W, std::int32_t H) {
    bitmap.SetSize(std::max<std::int32_t>(W, 1), std::max<std::int32_t>(H, 1));
}

namespace {

// The reason in a stream's message ("Cannot open file "x". reason").
std::string ReasonOf(const std::string& message) {
    const auto at = message.rfind("\". ");
    return at == std::string::npos ? message : message.substr(at + 3);
}

std::vector<std::uint8_t> Compress(const TBitmap& bitmap) {
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    return stream.TakeBytes();
}

}  // namespace

void WriteFileBytes(const std::vector<std::uint8_t>& bytes, const std::string& fileName) {
    // Inside the picture folder, no more open than the picture it is made from.
    files::ReplaceRules rules = OutputRules(PictureInHand());
    rules.Shown = fileName;
    files::ReplaceFileContent(RunPath(fileName), bytes.data(), bytes.size(), rules);
}

void SaveJPEG(const TBitmap& bitmap, const std::string& fileName) {
    if (bitmap.GetEmpty()) {
        TBitmap one;
        SizeThumbBitmap(one, bitmap.GetWidth(), bitmap.GetHeight());
        WriteFileBytes(Compress(one), fileName);
        return;
    }
    WriteFileBytes(Compress(bitmap), fileName);
}

}  // namespace quarnet

bool IsTooBig(std::int32_t W, std::int32_t H, std::int32_t MaxThumbSize) {
    return !(W < MaxThumbSize && H < MaxThumbSize);
}

void ShrinkSize(std::int32_t& W, std::int32_t& H, std::int32_t MaxThumbSize) {
    const std::int32_t max = MaxThumbSize;
    do {
        const long double root = std::sqrt(2.0L);
        W = static_cast<std::int32_t>(static_cast<long double>(W) / root);
        H = static_cast<std::int32_t>(static_cast<long double>(H) / root);
        // Sides reach 0 and stay there; a maximum below 0 is then never met,
        // so 0 by 0 ends the reduction.
    } while ((W > max || H > max) && (W != 0 || H != 0));
}

void CopyFileBytes(const std::string& Source, const std::string& Target) {
    std::string fullTarget;
    try {
        fullTarget = quarnet::files::FullPathOf(quarnet::RunPath(Target));
    } catch (const EInOutError& e) {
        throw EFCreateError("Error 2", Target + ": cannot create: " + e.Message());
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(TGallerySettings::CopyBufferSize));
    const auto chunk = static_cast<std::int64_t>(buffer.size());

    std::unique_ptr<TFileStream> source;
    try {
        source = std::make_unique<TFileStream>(quarnet::RunFile(Source), fmOpenRead | fmShareDenyWrite);
    } catch (const EStreamError& e) {
        throw EFOpenError("Error 1", Source + ": cannot open: " + quarnet::ReasonOf(e.Message()));
    }
    // The source is open denying writers, which this system does not
    // enforce: creating a target that is the source file itself (a
    // thumbnail folder "." without prefix) would truncate the picture, where
    // the share rule makes the creation fail.
    const auto sourceIdentity = quarnet::files::IdentityOf(quarnet::RunPath(Source));
    if (sourceIdentity && quarnet::files::IdentityOf(fullTarget) == sourceIdentity)
        throw EFCreateError("Error 2", Target + ": cannot create: it is the picture " + Source + " itself");
    // Written beside the target and put in place whole: a copy that fails
    // leaves no thumbnail cut short.
    std::unique_ptr<quarnet::files::ReplacingFile> target;
    try {
        target = std::make_unique<quarnet::files::ReplacingFile>(fullTarget, quarnet::OutputRules(Source));
    } catch (const quarnet::files::EFileCreateError& e) {
        throw EFCreateError("Error 2", Target + ": cannot create: " + e.Reason);
    }
    std::int64_t count = 0;
    do {
        errno = 0;
        count = source->Read(buffer.data(), chunk);
        // A short count is the end of the file only when no read failed: the
        // stream hands out what it got before a failure, and a copy cut
        // short there must not pass for a finished one.
        const bool failed = count < 0 || (count < chunk && errno != 0 && errno != EINTR);
        if (failed) {
            const int error = errno != 0 && errno != EINTR ? errno : EIO;
            throw EInOutError("Cannot read " + Source + ": " + std::strerror(error), error);
        }
        if (count > 0) target->Write(buffer.data(), static_cast<std::size_t>(count));
    } while (count == chunk);
    source->Close();
    try {
        target->Commit();
    } catch (const quarnet::files::EFileCreateError& e) {
        throw EFCreateError("Error 2", Target + ": cannot create: " + e.Reason);  // the name itself cannot be made
    }
}

bool ConvertToJPEG(const std::string& Name, quarnet::GalleryView& view, const quarnet::RunInputs& run,
                   const TBitmap* picture, quarnet::WriteGuard* guard) {
    const std::string jpegName = quarnet::ConversionOf(Name, run);
    // Never overwrite a JPEG file that this converter did not write, nor
    // one it wrote that was edited since (an editor keeps the mark) or made
    // read-only: those are the user's now.
    if (quarnet::files::Exists(quarnet::RunPath(jpegName))) {
        const quarnet::ConverterFile state = quarnet::FileConverterState(jpegName);
        if (state == quarnet::ConverterFile::Foreign) {
            quarnet::RunWarning(jpegName + ": left as it is: not written by the converter (" + Name +
                                " is not converted)");
            return false;
        }
        if (state == quarnet::ConverterFile::Changed) {
            quarnet::RunWarning(jpegName + ": left as it is: changed since it was converted from " + Name);
            return false;
        }
        if (quarnet::files::IsReadOnly(quarnet::RunPath(jpegName))) {
            quarnet::RunWarning(jpegName + ": left as it is: read-only");
            return false;
        }
    }
    // A file it did write may be refreshed under its own name, never
    // through a link onto another picture, a template or the page.
    if (guard != nullptr) guard->CheckTarget(jpegName, jpegName);

    std::unique_ptr<TBitmap> loaded;
    if (picture == nullptr) {
        loaded = std::make_unique<TBitmap>();
        loaded->LoadFromFile(quarnet::RunFile(Name));
        picture = loaded.get();
    }
    TJPEGImage jpeg;
    jpeg.Assign(*picture);
    loaded.reset();
    view.ProcessPendingEvents();
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    quarnet::WriteFileBytes(quarnet::AddConverterMark(stream.TakeBytes(), quarnet::FilePartOf(Name)), jpegName);
    if (guard != nullptr) guard->PictureReplaced(jpegName);
    return true;
}

namespace quarnet {
namespace {
// A plain pointer: a thread-local with a destructor would make the runtime
// keep a thread key that the DLL cannot give back when it is unloaded.
thread_local const std::string* pictureInHand = nullptr;

// Names the picture for the time of its MakeThumb, however that ends.
class PictureScope {
public:
    explicit PictureScope(const std::string& name) : name_(name) { pictureInHand = &name_; }
    ~PictureScope() {
        pictureInHand = nullptr;
        HandOverFile("", {});  // one its reader did not take
    }
    PictureScope(const PictureScope&) = delete;
    PictureScope& operator=(const PictureScope&) = delete;

private:
    const std::string name_;
};
}  // namespace

const std::string& PictureInHand() {
    static const std::string none;
    return pictureInHand != nullptr ? *pictureInHand : none;
}

std::function<void(const std::string&)>& UnreadablePictureHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
}  // namespace quarnet

namespace quarnet {
namespace {

using FormatStep = void (*)(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                            WriteGuard& guard);

void MakeGifThumbOf(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                    WriteGuard& guard) {
    MakeGifThumb(picture.Name, picture.Width, picture.Height, Info, run, &guard,
                 dynamic_cast<const TGIFImage*>(picture.Graphic), view.Extras() != nullptr);
}

void MakeStillThumbOf(const LoadedPicture& picture, TImgInfo& Info, GalleryView& view, const RunInputs& run,
                      WriteGuard& guard) {
    MakeStillThumb(picture.Name, picture.Width, picture.Height, Info, view, run, guard);
}

// A GIF file that just ends is read without a word, though it is most
// likely cut short: a program that tells (the command line) hears it,
// unless the reader had its own word for it.
void NoteGifWithoutTrailer(const TGraphic* graphic) {
    const auto& hook = UnreadablePictureHook();
    const auto* gif = dynamic_cast<const TGIFImage*>(graphic);
    if (hook && gif != nullptr && !gif->TrailerRead && gif->LoadWarnings() == 0)
        hook("The GIF file ends without its trailer: it may be cut short");
}

// What the thumbnail maker does with a picture of each road.
struct ThumbFormat {
    PictureRoad Road;
    // Told the loaded graphic first (null: nothing to tell).
    void (*Loaded)(const TGraphic* graphic);
    // The orientation of the picture's file when the command line turns
    // thumbnails upright (null: as stored).
    int (*Orientation)(const std::string& name);
    // Written whether thumbnails are made or not (the BMP picture's JPEG
    // copy), setting the row's link; null: nothing. A picture that cannot
    // be loaded then fails on it, so its load error is not told.
    FormatStep Convert;
    // The thumbnail, when thumbnails are made; null: none.
    FormatStep Thumb;
};

constexpr ThumbFormat Formats[] = {
    {PictureRoad::Bmp, nullptr, nullptr, &ConvertBmpPicture, &MakeBmpThumb},
    {PictureRoad::Jpeg, nullptr, &OrientationOfJpegFile, nullptr, &MakeJpegThumb},
    {PictureRoad::Gif, &NoteGifWithoutTrailer, nullptr, nullptr, &MakeGifThumbOf},
    {PictureRoad::Still, nullptr, nullptr, nullptr, &MakeStillThumbOf},
};

const ThumbFormat& FormatOf(PictureRoad road) {
    static constexpr ThumbFormat none{PictureRoad::None, nullptr, nullptr, nullptr, nullptr};
    for (const ThumbFormat& format : Formats)
        if (format.Road == road) return format;
    return none;
}

// Loads the picture into the view's preview. One that cannot be loaded
// leaves the preview empty and counts 0 by 0: a GIF or JPEG picture is
// then copied as it is, a BMP one without its conversion drawn as an empty
// thumbnail; the error is all that tells it. Returns that error, which
// the conversion tells by failing on it when it reads the picture again.
std::string LoadPreview(const std::string& Name, const ThumbFormat& format, GalleryView& view) {
    view.PreviewClear();
    view.AdmitPicture(Name);
    const auto& hook = UnreadablePictureHook();
    const bool converted = format.Convert != nullptr && view.Convert2JPEGChecked();
    try {
        view.PreviewLoadFromFile(Name);
    } catch (const std::exception& e) {
        view.PreviewClear();
        if (hook && !converted) hook(e.what());
        return e.what();
    }
    // An empty BMP file loads as a bitmap of no pixels, without a word.
    if (hook && format.Road == PictureRoad::Bmp && !converted &&
        (view.PreviewWidth() <= 0 || view.PreviewHeight() <= 0))
        hook("The BMP file holds no picture");
    return {};
}

}  // namespace
}  // namespace quarnet

void MakeThumb(const std::string& Name, TImgInfo& Info, quarnet::GalleryView& view, const quarnet::RunInputs& run,
               quarnet::WriteGuard* guard) {
    using namespace quarnet;
    const PictureScope inHand(Name);
    RefuseUnsafeSource(Name);
    // A thumbnail of another listed picture (thumbnails in the picture
    // folder): the run's own file, silently no picture.
    if (run.Names != nullptr && run.Names->IsOwnThumbnail(Name)) throw EPictureSkipped("");
    WriteGuard own;
    if (guard == nullptr) {
        own.ProtectPicture(Name);
        guard = &own;
    }
    Info = TImgInfo{};
    view.SetNameLabel(FilePartOf(Name));
    const GalleryExtras* extras = view.Extras();
    const ThumbFormat& format = FormatOf(RoadOf(Name, extras != nullptr));

    const std::string loadError = LoadPreview(Name, format, view);
    const TGraphic* graphic = view.PreviewGraphic();
    if (format.Loaded != nullptr) format.Loaded(graphic);
    view.PreviewRepaint();

    // The command line shows a turned photo upright; the module as stored.
    const int orientation =
        format.Orientation != nullptr && extras != nullptr && extras->Orient ? format.Orientation(Name) : 1;
    const LoadedPicture picture{Name, view.PreviewWidth(), view.PreviewHeight(), graphic, orientation};
    Info.Width = picture.Width;
    Info.Height = picture.Height;

    if (format.Convert != nullptr) {
        format.Convert(picture, Info, view, run, *guard);
        // A conversion that left the JPEG file as it was did not read the
        // picture, so its load error is told here.
        if (const auto& hook = UnreadablePictureHook();
            hook && !loadError.empty() && view.Convert2JPEGChecked() && Info.LinkName == Name)
            hook(loadError);
    }
    if (format.Thumb != nullptr && view.DoThumbsChecked()) {
        RefuseEmptyThumbDir(run);
        format.Thumb(picture, Info, view, run, *guard);
    }
    // The row gives the sides as shown; a byte copy keeps its Exif, by
    // which browsers turn it.
    if (SwapsSides(orientation)) {
        std::swap(Info.Width, Info.Height);
        std::swap(Info.ThumbWidth, Info.ThumbHeight);
    }
}

#include "gallery/Thumb.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "gallery/GallerySettings.h"
#include "gallery/GalleryFiles.h"
#include "gallery/GifThumb.h"
#include "gallery/JpegMark.h"
#include "gallery/Orientation.h"
#include "gallery/PictureList.h"
#include "gallery/StillThumb.h"
#include "gallery/WriteGuard.h"
#include "platform/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/ColorProfile.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Lanczos.h"
#include "platform/files/Files.h"
#include "platform/graphics/Stream.h"
#include "gif/GIFImage.h"
#include "platform/AsciiCase.h"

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

std::string ThumbPathOf(const std::string& name, int suffix) {
    return GallerySettings.ThumbDir + "/" + FitFileName(WithSuffix(GallerySettings.ThumbPrefix + name, suffix));
}

std::string ThumbPathOf(const std::string& name) {
    const RunNames* names = CurrentRunNames();
    return ThumbPathOf(name, names != nullptr ? names->ThumbSuffix(name) : 0);
}

std::string ConversionOf(const std::string& name) {
    const RunNames* names = CurrentRunNames();
    return ChangeToJpg(WithSuffix(name, names != nullptr ? names->ConversionSuffix(name) : 0));
}

std::string FilePartOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

// The reason in a stream's message ("Cannot open file "x". reason").
std::string ReasonOf(const std::string& message) {
    const auto at = message.rfind("\". ");
    return at == std::string::npos ? message : message.substr(at + 3);
}

// A bitmap of at least 1 by 1 pixel for a thumbnail of W by H: a side that
// the reduction took to 0 is still written, 1 pixel wide.
void SizeThumbBitmap(TBitmap& bitmap, std::int32_t W, std::int32_t H) {
    bitmap.SetSize(std::max<std::int32_t>(W, 1), std::max<std::int32_t>(H, 1));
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
    files::ReplaceFileContent(fileName, bytes.data(), bytes.size(), OutputRules(PictureInHand()));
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

bool IsTooBig(std::int32_t W, std::int32_t H) {
    const std::int32_t max = GallerySettings.MaxThumbSize;
    return !(W < max && H < max);
}

void ShrinkSize(std::int32_t& W, std::int32_t& H) {
    const std::int32_t max = GallerySettings.MaxThumbSize;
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
        fullTarget = quarnet::files::FullPathOf(Target);
    } catch (const EInOutError& e) {
        throw EFCreateError("Error 2", Target + ": cannot create: " + e.Message());
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(GallerySettings.CopyBufferSize));
    const auto chunk = static_cast<std::int64_t>(buffer.size());

    std::unique_ptr<TFileStream> source;
    try {
        source = std::make_unique<TFileStream>(Source, fmOpenRead | fmShareDenyWrite);
    } catch (const EStreamError& e) {
        throw EFOpenError("Error 1", Source + ": cannot open: " + quarnet::ReasonOf(e.Message()));
    }
    // The source is open denying writers, which this system does not
    // enforce: creating a target that is the source file itself (a
    // thumbnail folder "." without prefix) would truncate the picture, where
    // the share rule makes the creation fail.
    const auto sourceIdentity = quarnet::files::IdentityOf(Source);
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

bool ConvertToJPEG(const std::string& Name, quarnet::GalleryView& view, const TBitmap* picture,
                   quarnet::WriteGuard* guard) {
    const std::string jpegName = quarnet::ConversionOf(Name);
    // Never overwrite a JPEG file that this converter did not write, nor
    // one it wrote that was edited since (an editor keeps the mark) or made
    // read-only: those are the user's now.
    if (quarnet::files::Exists(jpegName)) {
        const quarnet::ConverterFile state = quarnet::FileConverterState(jpegName);
        if (state == quarnet::ConverterFile::Foreign) return false;
        if (state == quarnet::ConverterFile::Changed) {
            quarnet::RunWarning(jpegName + ": left as it is: changed since it was converted from " + Name);
            return false;
        }
        if (quarnet::files::IsReadOnly(jpegName)) {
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
        loaded->LoadFromFile(Name);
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
    ~PictureScope() { pictureInHand = nullptr; }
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

void MakeThumb(const std::string& Name, TImgInfo& Info, quarnet::GalleryView& view,
               quarnet::WriteGuard* guard) {
    const quarnet::PictureScope inHand(Name);
    quarnet::RefuseUnsafeSource(Name);
    // A thumbnail of another listed picture (thumbnails in the picture
    // folder): the run's own file, silently no picture.
    if (const auto* names = quarnet::CurrentRunNames(); names != nullptr && names->IsOwnThumbnail(Name))
        throw quarnet::EPictureSkipped("");
    quarnet::WriteGuard own;
    if (guard == nullptr) {
        own.ProtectPicture(Name);
        guard = &own;
    }
    Info = TImgInfo{};
    view.SetNameLabel(quarnet::FilePartOf(Name));
    using quarnet::PictureRoad;
    const PictureRoad road = quarnet::RoadOf(Name, view.Extras() != nullptr);

    view.PreviewClear();
    view.AdmitPicture(Name);
    try {
        view.PreviewLoadFromFile(Name);
    } catch (const std::exception& e) {
        // Not loadable: the preview stays empty and the picture counts 0 by 0.
        view.PreviewClear();
        // A GIF or JPEG picture is then copied as it is, a BMP one without
        // its conversion drawn as an empty thumbnail (with it, it fails on
        // the conversion's road): the error is all that tells it.
        if (const auto& hook = quarnet::UnreadablePictureHook();
            hook && (road != PictureRoad::Bmp || !view.Convert2JPEGChecked()))
            hook(e.what());
    }
    // A GIF file that just ends is read without a word, though it is most
    // likely cut short: a program that tells (the command line) hears it,
    // unless the reader had its own word for it.
    if (const auto& hook = quarnet::UnreadablePictureHook(); hook && road == PictureRoad::Gif) {
        const auto* gif = dynamic_cast<const TGIFImage*>(view.PreviewGraphic());
        if (gif != nullptr && !gif->TrailerRead && gif->LoadWarnings() == 0)
            hook("The GIF file ends without its trailer: it may be cut short");
    }
    view.PreviewRepaint();

    // The command line shows a turned photo upright; the module as stored.
    const quarnet::GalleryExtras* extras = view.Extras();
    const int orientation =
        road == PictureRoad::Jpeg && extras != nullptr && extras->Orient ? quarnet::OrientationOfJpegFile(Name) : 1;
    std::int32_t W = view.PreviewWidth();
    std::int32_t H = view.PreviewHeight();
    Info.Width = W;
    Info.Height = H;

    if (road == PictureRoad::Bmp) {
        const bool loaded = W > 0 && H > 0;
        if (view.Convert2JPEGChecked() &&
            ConvertToJPEG(Name, view, loaded ? &view.PreviewBitmap() : nullptr, guard))
            Info.LinkName = quarnet::ConversionOf(Name);
        else
            Info.LinkName = Name;
        if (view.DoThumbsChecked()) {
            quarnet::RefuseEmptyThumbDir();
            const std::string thumbName = quarnet::ChangeToJpg(quarnet::ThumbPathOf(Name));
            guard->CheckTarget(thumbName);
            TBitmap thumb;
            if (IsTooBig(W, H)) {
                ShrinkSize(W, H);
                quarnet::SizeThumbBitmap(thumb, W, H);
                if (loaded && view.Extras() != nullptr && view.Extras()->SharpScaling)
                    quarnet::LanczosStretch(view.PreviewBitmap(), thumb);
                else if (loaded)
                    thumb.Canvas().StretchDraw(Rect(0, 0, thumb.GetWidth(), thumb.GetHeight()),
                                               view.PreviewBitmap());
            } else {
                quarnet::SizeThumbBitmap(thumb, W, H);
                if (loaded) thumb.Canvas().Draw(0, 0, view.PreviewBitmap());
            }
            quarnet::SaveJPEG(thumb, thumbName);
            Info.ThumbWidth = W;
            Info.ThumbHeight = H;
            Info.ThumbName = thumbName;
        }
    }
    if (road == PictureRoad::Still && view.DoThumbsChecked()) {
        quarnet::RefuseEmptyThumbDir();
        quarnet::MakeStillThumb(Name, W, H, Info, view, *guard);
    }
    if (road == PictureRoad::Gif && view.DoThumbsChecked()) {
        quarnet::RefuseEmptyThumbDir();
        MakeGifThumb(Name, W, H, Info, guard, dynamic_cast<const TGIFImage*>(view.PreviewGraphic()),
                     view.Extras() != nullptr);
    }
    if (road == PictureRoad::Jpeg && view.DoThumbsChecked()) {
        quarnet::RefuseEmptyThumbDir();
        const std::string thumbName = quarnet::ThumbPathOf(Name);
        guard->CheckTarget(thumbName);
        if (IsTooBig(W, H)) {
            TBitmap reduced;
            {
                // A view that kept the loaded picture hands it over, so the
                // file is read once.
                const auto* loaded = dynamic_cast<const TJPEGImage*>(view.PreviewGraphic());
                TJPEGImage own;
                if (loaded == nullptr) {
                    own.LoadFromFile(Name);
                    loaded = &own;
                }
                const TJPEGImage& picture = *loaded;
                ShrinkSize(W, H);
                quarnet::SizeThumbBitmap(reduced, W, H);
                // The JPEG image is drawn straight, not first assigned to a
                // full-size bitmap: it decodes in bands into the scaler, which
                // gives the same pixels without writing and reading a
                // full-size copy.
                const quarnet::GalleryExtras* extras = view.Extras();
                const auto draw = [&](TBitmap& into) {
                    const TRect all = Rect(0, 0, into.GetWidth(), into.GetHeight());
                    if (extras != nullptr && extras->Colors)
                        picture.DrawInSRGB(into.Canvas(), all, *extras->Colors, view.FastJpegThumbs());
                    else if (view.FastJpegThumbs()) picture.DrawDCTScaled(into.Canvas(), all);
                    else into.Canvas().StretchDraw(all, picture);
                };
                if (extras != nullptr && extras->SharpScaling) {
                    // Drawn (and decoded, --fast at a DCT scale) to twice the
                    // size, then Lanczos: sharper than averaging alone.
                    int stageWidth = 0, stageHeight = 0;
                    quarnet::LanczosStageSize(picture.GetWidth(), picture.GetHeight(), reduced.GetWidth(),
                                              reduced.GetHeight(), stageWidth, stageHeight);
                    TBitmap stage(stageWidth, stageHeight, pf24bit);
                    draw(stage);
                    quarnet::LanczosScale(stage, reduced);
                } else {
                    draw(reduced);
                }
            }
            quarnet::ApplyOrientation(reduced, orientation);
            quarnet::SaveJPEG(reduced, thumbName);
        } else {
            // A program that tells what is wrong with a picture (the
            // command line) has a copied JPEG decoded once, so that libjpeg
            // can say when it is cut or damaged; the module copies unread.
            // Decoded as it is read: a small picture in a large file costs
            // no more than its rows.
            if (const auto& hook = quarnet::UnreadablePictureHook()) {
                try {
                    quarnet::CheckJPEGFile(Name);
                } catch (const std::exception& e) {
                    hook(e.what());
                }
            }
            CopyFileBytes(Name, thumbName);
        }
        Info.ThumbWidth = W;
        Info.ThumbHeight = H;
        Info.ThumbName = thumbName;
        Info.LinkName = Name;
    }
    // The row gives the sides as shown; a byte copy keeps its Exif, by
    // which browsers turn it.
    if (quarnet::SwapsSides(orientation)) {
        std::swap(Info.Width, Info.Height);
        std::swap(Info.ThumbWidth, Info.ThumbHeight);
    }
}

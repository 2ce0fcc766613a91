#include "gallery/Gallery.h"

#include <cstdio>
#include <ctime>

#include "gallery/GallerySettings.h"
#include "gallery/GalleryTexts.h"
#include "gallery/PageText.h"
#include "gallery/TextFile.h"
#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "module/state/ModuleState.h"
#include "platform/files/Files.h"

namespace quarnet {

LocalDateTime LocalNow() {
    const std::tm local = files::LocalTimeOf(std::time(nullptr));
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

namespace {

namespace T = gallerytexts;

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string DateText(const LocalDateTime& t, bool english) {
    const std::string time = TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", t.Year);
    if (english) return TwoDigits(t.Month) + " " + TwoDigits(t.Day) + " " + year + " " + time;
    return TwoDigits(t.Day) + "." + TwoDigits(t.Month) + "." + year + " " + time;
}

// The page in the settings' code page: literals converted, names escaped.
class PageWriter {
public:
    PageWriter(TextFile& file, CodePage page) : file_(file), page_(page) {}
    void Literal(std::string_view text) { file_.Write(PageLiteral(text, page_)); }
    void LiteralLn(std::string_view text) { file_.WriteLn(PageLiteral(text, page_)); }
    void Name(std::string_view name) { file_.Write(PageName(name, page_)); }
    void Target(std::string_view name) { file_.Write(PageTarget(name, page_)); }
    void Number(std::int64_t value) { file_.Write(std::to_string(value)); }
    void EndLine() { file_.WriteLn(""); }

private:
    TextFile& file_;
    CodePage page_;
};

void WriteHead(PageWriter& page, const std::string& folder, int count, const LocalDateTime& now, bool english) {
    page.Literal(T::HeadFolderOpen.For(english));
    page.Name(folder);
    page.LiteralLn(T::HeadFolderClose);
    page.Literal(T::HeadCountOpen.For(english));
    page.Number(count);
    page.LiteralLn(T::HeadCountClose.For(english));
    page.LiteralLn(std::string(T::HeadDate.For(english)) + DateText(now, english));
    page.LiteralLn(T::HeadTable);
    page.LiteralLn(T::HeadColumns.For(english));
}

void WriteRow(PageWriter& page, const std::string& name, std::int64_t size, const TImgInfo& info) {
    page.LiteralLn(T::RowStart);
    page.Literal(T::CellOpen);
    page.Name(name);
    page.LiteralLn(T::CellClose);
    page.Literal(T::CellOpen);
    page.Number(size);
    page.Literal(T::SizeUnit);
    page.Number(info.Width);
    page.Literal(T::PixelBy);
    page.Number(info.Height);
    page.Literal(T::PixelUnit);
    page.LiteralLn(T::CellClose);
    page.Literal(T::CellOpen);
    page.Literal(T::LinkOpen);
    page.Target(info.LinkName);
    page.Literal(T::LinkOpenEnd);
    page.Literal(T::ImageOpen);
    page.Number(info.ThumbWidth);
    page.Literal(T::ImageHeight);
    page.Number(info.ThumbHeight);
    page.Literal(T::ImageSource);
    page.Target(info.ThumbName);
    page.Literal(T::ImageEnd);
    page.Literal(T::LinkClose);
    page.LiteralLn(T::CellClose);
    page.LiteralLn(T::RowEnd);
}

void WriteFoot(PageWriter& page) {
    page.LiteralLn(T::FootTable);
    page.LiteralLn(T::FootParagraph);
    page.LiteralLn(std::string(T::FootMakerOpen) + std::string(T::MakerAddress) + std::string(T::FootMakerClose));
}

void MakeThumbDir(GalleryView& view, bool english) {
    const std::string& dir = GallerySettings.ThumbDir;
    const files::MakeFolderResult outcome = files::MakeFolder(dir);
    const T::TextPair& result = outcome.Created         ? T::DirectoryCreated
                                : outcome.AlreadyExists ? T::DirectoryExists
                                                        : T::DirectoryFailed;
    view.SetStatusText(std::string(T::DirectoryPrefix.For(english)) + dir + std::string(result.For(english)));
}

// Switches the busy pointer off however the loop is left.
class BusyPointer {
public:
    explicit BusyPointer(GalleryView& view) : view_(view) { view_.SetBusyPointer(true); }
    ~BusyPointer() { view_.SetBusyPointer(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    GalleryView& view_;
};

}  // namespace
}  // namespace quarnet

void MakeGallery(const std::string& Folder, quarnet::GalleryView& view, const quarnet::GalleryClock& clock) {
    using namespace quarnet;
    const bool english = IsEnglish();
    const CodePage codePage = GallerySettings.PageCodePage;
    const std::string indexPath = Folder + "/" + GallerySettings.ImagesHTML;
    const std::string headerTemplate = GallerySettings.TemplatePath + GallerySettings.HeaderTemplate;
    const std::string footerTemplate = GallerySettings.TemplatePath + GallerySettings.FooterTemplate;

    // What nothing of this run may be written onto, and the settings that
    // would do it for every picture, refused before anything is written.
    WriteGuard guard;
    guard.ProtectListedPictures(view);
    guard.ProtectFile(headerTemplate);
    guard.ProtectFile(footerTemplate);
    RefuseUnsafeSettings(guard, indexPath, headerTemplate, footerTemplate, view.DoThumbsChecked());

    {
        TextFile first(indexPath, TextFile::Mode::Rewrite);
        first.WriteLn(PageLiteral(gallerytexts::PageComment, codePage));
        first.Close();
    }
    guard.ProtectFile(indexPath);
    AppendTextFile(headerTemplate, indexPath);

    TextFile file(indexPath, TextFile::Mode::Append);
    PageWriter page(file, codePage);
    if (view.DoThumbsChecked()) MakeThumbDir(view, english);
    WriteHead(page, Folder, view.FileCount(), clock ? clock() : LocalNow(), english);
    {
        BusyPointer busy(view);
        const int count = view.FileCount();
        TImgInfo info;
        for (int index = 0; index < count; ++index) {
            // The list may have shrunk while events were let through (another
            // folder chosen): what is no longer there is not read.
            if (index >= view.FileCount()) break;
            const std::string name = view.FileName(index);
            const std::string ext = ExtensionOf(name);
            if (ext != ".bmp" && ext != ".gif" && ext != ".jpg") continue;
            try {
                MakeThumb(name, info, view, &guard);
            } catch (const EGalleryRefused&) {
                throw;  // a setting, not this picture: no later picture would do better
            } catch (const std::exception& error) {
                if (!view.KeepGoing()) throw;
                // The row of a picture that cannot be read: nothing made for it.
                info = TImgInfo{};
                info.LinkName = name;
                view.PictureFailed(name, error.what());
            }
            view.ProcessPendingEvents();
            WriteRow(page, name, FileSizeOf(Folder + "/" + name), info);
            view.PictureDone(name, info);
        }
    }
    WriteFoot(page);
    file.Close();
    AppendTextFile(footerTemplate, indexPath);
}

void AppendTextFile(const std::string& Source, const std::string& Target) {
    // Only a file counts: a folder of that name is no template.
    if (!quarnet::files::SizeOf(Source)) return;
    quarnet::TextFile source(Source, quarnet::TextFile::Mode::Read);
    quarnet::TextFile target(Target, quarnet::TextFile::Mode::Append);
    std::string line;
    while (source.ReadLn(line)) target.WriteLn(line);
    source.Close();
    target.Close();
}

std::int64_t FileSizeOf(const std::string& Path) {
    // The named entry itself, by its name: a "*" or "?" in it is a letter.
    return quarnet::files::SizeOf(Path).value_or(0);
}

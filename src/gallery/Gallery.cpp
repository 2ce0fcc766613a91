#include "gallery/Gallery.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gallery/GalleryFiles.h"
#include "gallery/GalleryTexts.h"
#include "gallery/GridPage.h"
#include "gallery/PageHead.h"
#include "gallery/PageText.h"
#include "gallery/ParallelPlan.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/RunInputs.h"
#include "gallery/TextFile.h"
#include "gallery/Thumb.h"
#include "gallery/WriteGuard.h"
#include "platform/Exceptions.h"
#include "platform/files/Files.h"

namespace quarnet {

LocalDateTime LocalNow() {
    const std::tm local = files::LocalTimeOf(std::time(nullptr));
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string DescribedError(const std::exception& error) {
    const auto* described = dynamic_cast<const Exception*>(&error);
    // A file the class library could not create says both in its message
    // already: told the same way as the others.
    if (const auto* create = dynamic_cast<const files::EFileCreateError*>(&error);
        create != nullptr && create->Detail().empty())
        return files::ShownPath(create->File) + ": cannot create: " + create->Reason;
    if (described == nullptr || described->Detail().empty()) return error.what();
    return described->Detail() + " (" + described->Message() + ")";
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
    // replaceInvalid: bytes of a name that the page's encoding cannot carry
    // show as U+FFFD instead of passing through.
    PageWriter(TextFile& file, CodePage page, bool replaceInvalid = false)
        : file_(file), page_(page), replaceInvalid_(replaceInvalid) {}
    void Literal(std::string_view text) { file_.Write(PageLiteral(text, page_)); }
    void LiteralLn(std::string_view text) { file_.WriteLn(PageLiteral(text, page_)); }
    void Name(std::string_view name) { file_.Write(PageName(name, page_, replaceInvalid_)); }
    void Target(std::string_view name) { file_.Write(PageTarget(name, page_)); }
    void Number(std::int64_t value) { file_.Write(std::to_string(value)); }
    void EndLine() { file_.WriteLn(""); }

private:
    TextFile& file_;
    CodePage page_;
    bool replaceInvalid_;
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

// One line of links above the heading: the parent album and the sub-albums.
void WriteAlbumLinks(PageWriter& page, const GalleryExtras& extras, const std::string& pageName, bool english) {
    if (extras.ParentPage.empty() && extras.SubAlbums.empty()) return;
    const auto link = [&](const std::string& target, const std::string& text, bool literal) {
        page.Literal(T::LinkOpen);
        page.Target(target);
        page.Literal(T::LinkOpenEnd);
        if (literal)
            page.Literal(text);
        else
            page.Name(text);
        page.Literal(T::LinkClose);
    };
    page.Literal(T::AlbumsOpen);
    if (!extras.ParentPage.empty()) link(extras.ParentPage, std::string(T::AlbumsParent.For(english)), true);
    if (!extras.SubAlbums.empty()) {
        if (!extras.ParentPage.empty()) page.Literal(T::AlbumsApart);
        page.Literal(T::AlbumsSub.For(english));
        for (std::size_t i = 0; i < extras.SubAlbums.size(); ++i) {
            if (i > 0) page.Literal(", ");
            link(extras.SubAlbums[i] + "/" + pageName, extras.SubAlbums[i], false);
        }
    }
    page.LiteralLn(T::AlbumsClose);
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

void WriteFoot(PageWriter& page, const GalleryExtras* extras) {
    page.LiteralLn(T::FootTable);
    page.LiteralLn(T::FootParagraph);
    if (extras != nullptr)
        page.LiteralLn(MakerLine(extras->FooterLink));
    else
        page.LiteralLn(std::string(T::FootMakerOpen) + std::string(T::MakerAddress) + std::string(T::FootMakerClose));
}

void MakeThumbDir(GalleryView& view, const RunInputs& run) {
    const bool english = run.English;
    const std::string& dir = run.Settings.ThumbDir;
    const files::MakeFolderResult outcome = files::MakeFolder(RunPath(dir));
    const TextPair& result = outcome.Created         ? T::DirectoryCreated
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

using FinishPicture = std::function<void(const std::string&, TImgInfo&, const std::exception_ptr&)>;

// The pictures an earlier run's records vouch for: their rows come from the
// records, the rest are made and recorded.
struct Reuse {
    const RunInputs& Run;
    PictureRecords* Records = nullptr;
    std::map<std::string, TImgInfo> Taken;

    std::vector<std::string> OutputsOf(const std::string& name, GalleryView& view) const {
        return PlanPicture(name, view.Convert2JPEGChecked(), view.DoThumbsChecked(), Run).Outputs;
    }
    void Plan(GalleryView& view, const PictureList& list) {
        if (Records == nullptr) return;
        const int count = view.FileCount();
        for (int index = 0; index < count; ++index) {
            const std::string name = view.FileName(index);
            if (!list.Takes(name)) continue;
            TImgInfo info;
            if (Records->UpToDate(name, OutputsOf(name, view), info)) Taken.emplace(name, std::move(info));
        }
    }
    // The record's row of a picture not made again; null for one to make.
    const TImgInfo* Find(const std::string& name) const {
        const auto taken = Taken.find(name);
        return taken == Taken.end() ? nullptr : &taken->second;
    }
    void Make(const std::string& name, TImgInfo& info, GalleryView& view, WriteGuard& guard) const {
        if (const auto taken = Taken.find(name); taken != Taken.end()) {
            info = taken->second;
            return;
        }
        MakeThumb(name, info, view, Run, &guard);
        if (Records != nullptr) Records->Made(name, OutputsOf(name, view), info);
    }
};

// A picture of a parallel run that a worker makes, and its outcome.
struct PictureJob {
    std::string Name;
    bool Done = false;
    TImgInfo Info;
    std::exception_ptr Failure;
};

// What a parallel run makes: every picture in list order, and those to
// make with the files each writes. The pictures the records vouch for go
// to no worker (a re-run of a large unchanged folder would spend its time
// handing them around).
struct ParallelWork {
    std::vector<std::string> Order;
    std::vector<PictureJob> Jobs;
    std::vector<PlannedPicture> Planned;
};

ParallelWork PlanParallelWork(GalleryView& view, const PictureList& list, const Reuse& reuse) {
    ParallelWork work;
    const int count = view.FileCount();
    for (int index = 0; index < count; ++index) {
        std::string name = view.FileName(index);
        if (!list.Takes(name)) continue;
        work.Order.push_back(name);
        if (reuse.Find(name) != nullptr) continue;
        work.Planned.push_back(PlanPicture(name, view.Convert2JPEGChecked(), view.DoThumbsChecked(), reuse.Run));
        work.Jobs.emplace_back();
        work.Jobs.back().Name = std::move(name);
    }
    return work;
}

// Before any worker writes, on a few threads: the sizes the plan orders the
// pictures by, and a first look at every name the run writes. The system
// looks up a name it has not seen in a folder under that folder's lock,
// which also waits for every file being linked there; looked up now, while
// nothing is written, each later look finds the name at once instead of
// queueing behind the workers' writes. New names of one folder are entered
// one at a time at heart: past 4 threads the lookers only wait for each
// other (100,000 names: 0.20 s on 1 thread, 0.09 s on 4, 0.30 s on 15).
std::vector<std::int64_t> LookAhead(const ParallelWork& work, int threads) {
    threads = std::min(threads, 4);
    std::vector<std::int64_t> sizes(work.Jobs.size());
    const auto look = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            sizes[i] = FileSizeOf(work.Jobs[i].Name);
            for (const std::string& output : work.Planned[i].Outputs) static_cast<void>(files::Exists(RunPath(output)));
        }
    };
    const std::size_t count = sizes.size();
    const std::size_t share = count / static_cast<std::size_t>(std::max(threads, 1)) + 1;
    std::vector<std::thread> lookers;
    for (std::size_t from = share; from < count; from += share)
        lookers.emplace_back(look, from, std::min(count, from + share));
    look(0, std::min(count, share));
    for (std::thread& looker : lookers) looker.join();
    return sizes;
}

// The workers of a parallel run: each takes the picture the plan hands
// out, makes it with its own view and marks it done; the run's thread
// waits for each in list order. Waking only whom a change concerns: with
// many workers, waking them all at every picture costs more than the
// pictures themselves. Destroying it stops the workers (the pictures they
// are at are finished, whole files only; no new one is started) and joins
// them.
class ThumbWorkers {
public:
    ThumbWorkers(std::vector<PictureJob>& jobs, ParallelPlan& plan, const Reuse& reuse, WriteGuard& guard)
        : jobs_(jobs), plan_(plan), reuse_(reuse), guard_(guard) {}
    ~ThumbWorkers() {
        {
            std::lock_guard<std::mutex> held(lock_);
            stop_ = true;
        }
        forWorkers_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    ThumbWorkers(const ThumbWorkers&) = delete;
    ThumbWorkers& operator=(const ThumbWorkers&) = delete;

    void Start(std::vector<std::unique_ptr<GalleryView>>& views) {
        for (auto& view : views) threads_.emplace_back([this, &own = *view] { Work(own); });
    }

    // The next picture in list order, once it is made; the workers' reach
    // moves on past it.
    PictureJob& NextRow() {
        PictureJob& job = jobs_[nextRow_];
        std::unique_lock<std::mutex> held(lock_);
        forRows_.wait(held, [&] { return job.Done; });
        ++nextRow_;
        if (plan_.RowWritten() > 0) forWorkers_.notify_one();
        return job;
    }

private:
    void Work(GalleryView& own) {
        std::unique_lock<std::mutex> held(lock_);
        for (;;) {
            int taken = -1;
            forWorkers_.wait(held, [&] { return stop_ || plan_.AllTaken() || (taken = plan_.Take()) >= 0; });
            if (stop_ || taken < 0) return;
            PictureJob& job = jobs_[static_cast<std::size_t>(taken)];
            held.unlock();
            TImgInfo info;
            std::exception_ptr failure;
            try {
                reuse_.Make(job.Name, info, own, guard_);
            } catch (...) {
                failure = std::current_exception();
            }
            // What the worker's preview holds is let go before the next
            // picture is waited for.
            own.PreviewClear();
            held.lock();
            job.Info = std::move(info);
            job.Failure = failure;
            job.Done = true;
            if (static_cast<std::size_t>(taken) == nextRow_) forRows_.notify_one();
            for (std::size_t released = plan_.Done(taken); released > 0; --released) forWorkers_.notify_one();
        }
    }

    std::vector<PictureJob>& jobs_;
    ParallelPlan& plan_;
    const Reuse& reuse_;
    WriteGuard& guard_;
    std::mutex lock_;
    std::condition_variable forWorkers_, forRows_;
    std::size_t nextRow_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The thumbnails of a parallel run: workers take the pictures a little
// ahead of the rows as the plan hands them out, each with a view of its
// own, and finish hands each outcome on in list order on this thread (rows,
// progress, the first error), so the page and every file are those of a run
// one picture after the other. The first error that finish lets pass stops
// the workers. False when the view has no worker views to give.
bool MakeThumbsInParallel(GalleryView& view, const PictureList& list, WriteGuard& guard, const Reuse& reuse,
                          const FinishPicture& finish) {
    ParallelWork work = PlanParallelWork(view, list, reuse);
    // No more workers than pictures, however many were asked for.
    const int jobs = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(view.Jobs()), std::max<std::size_t>(work.Jobs.size(), 1)));
    std::vector<std::unique_ptr<GalleryView>> views;
    for (int i = 0; i < jobs; ++i) {
        auto worker = view.WorkerView();
        if (!worker) return false;
        views.push_back(std::move(worker));
    }

    const std::vector<std::int64_t> sizes = LookAhead(work, jobs);
    // Workers run at most this far ahead of the rows: far enough that one
    // worker held up (put aside by the system for a few milliseconds, a
    // slow read) holds up no other before the rows reach its picture (with
    // 4 pictures a worker, 100,000 small ones took half as long again),
    // near enough that little is made in vain after an early failure;
    // results wait in memory only as rows.
    ParallelPlan plan(ForerunnersOf(work.Planned), sizes, static_cast<std::size_t>(jobs) * 64);
    work.Planned.clear();

    ThumbWorkers workers(work.Jobs, plan, reuse, guard);
    workers.Start(views);
    for (const std::string& name : work.Order) {
        if (const TImgInfo* taken = reuse.Find(name)) {
            view.SetNameLabel(FilePartOf(name));
            TImgInfo info = *taken;
            finish(name, info, nullptr);
            continue;
        }
        PictureJob& job = workers.NextRow();
        // What the maker tells the view first: the name of the picture at hand.
        view.SetNameLabel(FilePartOf(job.Name));
        finish(job.Name, job.Info, job.Failure);
        // The row is written: its strings need not stay.
        job = PictureJob{};
    }
    return true;
}

// A failure that no later picture would escape: a full or read-only disk,
// or a thumbnail folder that is not there. Going on past it would only
// repeat it for every picture.
bool FailsEveryPicture(const std::exception& error, GalleryView& view, const RunInputs& run) {
    if (const auto* io = dynamic_cast<const EInOutError*>(&error)) {
        if (io->ErrorCode == ENOSPC || io->ErrorCode == EROFS) return true;
#ifdef EDQUOT
        if (io->ErrorCode == EDQUOT) return true;
#endif
    }
    if (!view.DoThumbsChecked()) return false;
    // A prefix may hold a folder ("small/t_"), inside the thumbnail folder,
    // which no run makes.
    const std::string& thumbDir = run.Settings.ThumbDir;
    const std::string& prefix = run.Settings.ThumbPrefix;
    std::size_t folderPart = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (files::IsSeparator(prefix[i])) folderPart = i + 1;
    return !files::IsFolder(RunPath(thumbDir)) ||
           (folderPart > 0 && !files::IsFolder(RunPath(thumbDir + "/" + prefix.substr(0, folderPart))));
}

// The template source opened for reading, or null when there is none to
// read: missing, or a folder (only a file counts), silently; a link leading
// out of its own folder, a pipe, a device or a file above TemplateLimit with
// a warning naming it.
constexpr std::uint64_t TemplateLimit = 16u << 20;

std::string FolderPartOf(const std::string& path) {
    std::size_t slash = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (files::IsSeparator(path[i])) slash = i;
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::unique_ptr<TextFile> OpenTemplate(const std::string& source) {
    const std::string path = RunPath(source);
    const files::EntryKind kind = files::KindOf(path);
    if (kind == files::EntryKind::Missing || files::IsFolder(path)) return nullptr;
    files::OpenedFile opened = files::OpenRegularFile(path, files::FullPathOf(RunPath(FolderPartOf(source))));
    if (!opened.File.IsOpen()) {
        RunWarning(source + ": skipped: " + opened.Reason);
        return nullptr;
    }
    // Read from what was opened: a name swapped meanwhile is not opened again.
    auto file = std::make_unique<TextFile>(source, std::move(opened));
    if (files::SizeOf(path).value_or(0) > static_cast<std::int64_t>(TemplateLimit)) {
        RunWarning(source + ": skipped: larger than " + std::to_string(TemplateLimit >> 20) + " MiB");
        return nullptr;
    }
    file->LimitReading(TemplateLimit);
    return file;
}

void CopyLines(TextFile& source, TextFile& target) {
    std::string line;
    while (source.ReadLn(line)) target.WriteLn(line);
    source.Close();
}

namespace {

void AppendTemplate(const std::string& source, TextFile& page) {
    if (const auto file = OpenTemplate(source)) CopyLines(*file, page);
}

// One run at a time writes a folder's page: a run of another process on the
// same page fails at once with an input/output error instead of mixing its
// rows into the first run's page. A page that cannot be opened here is left
// to the page's own open, which says why.
class PageLock {
public:
    explicit PageLock(const std::string& path) : lock_(RunPath(path)) {
        if (lock_.HeldElsewhere())
            throw EInOutError("Cannot open " + path + ": another gallery run is writing it", lock_.Error());
    }

private:
    files::FileLock lock_;
};

}  // namespace
}  // namespace quarnet

void MakeGallery(const std::string& Folder, quarnet::GalleryView& view, const quarnet::RunInputs& inputs,
                 const quarnet::GalleryClock& clock) {
    using namespace quarnet;
    // Every file of the run is reached by the picture folder joined with
    // its name, never by the current directory.
    const RunFolderScope inFolder(Folder);
    // Where it leads is asked once.
    const files::SteadyCurrentFolder steady(RunPath("."));
    const TGallerySettings& settings = inputs.Settings;
    const bool english = inputs.English;
    const CodePage codePage = settings.PageCodePage;
    const std::string indexPath = Folder + "/" + settings.ImagesHTML;
    const std::string headerTemplate = settings.TemplatePath + settings.HeaderTemplate;
    const std::string footerTemplate = settings.TemplatePath + settings.FooterTemplate;

    // What nothing of this run may be written onto, and the settings that
    // would do it for every picture, refused before anything is written.
    WriteGuard guard;
    guard.ProtectListedPictures(view);
    guard.ProtectFile(headerTemplate);
    guard.ProtectFile(footerTemplate);
    RefuseUnsafeSettings(guard, indexPath, headerTemplate, footerTemplate, view.DoThumbsChecked(), inputs);

    const GalleryExtras* extras = view.Extras();
    const bool grid = extras != nullptr && extras->Page == PageStyle::Grid;
    const PictureList list(view);
    // No two listed pictures share a thumbnail or a conversion.
    std::vector<std::string> listed;
    for (int index = 0; index < view.FileCount(); ++index)
        if (std::string name = view.FileName(index); list.Takes(name)) listed.push_back(std::move(name));
    const RunNames names(listed, view.Convert2JPEGChecked(), settings);
    RunInputs run = inputs;
    run.Names = &names;

    // Temporary files of runs that were cut short (killed, a full disk):
    // their processes are gone.
    files::RemoveStaleParts(RunPath(Folder));
    if (view.DoThumbsChecked() && files::IsFolder(RunPath(settings.ThumbDir)))
        files::RemoveStaleParts(RunPath(settings.ThumbDir));

    auto pageLock = std::make_unique<PageLock>(indexPath);
    // Written beside the page and put in its place once whole: until then
    // the page of the last run stays as it was.
    TextFile file(indexPath, OutputRules());
    if (extras != nullptr && !TemplateOpensDocument(headerTemplate))
        for (const std::string& line :
             DocumentHeadLines(PageName(FolderNameOf(Folder), codePage, true), codePage, english))
            file.WriteLn(line);
    file.WriteLn(PageLiteral(gallerytexts::PageComment, codePage));
    guard.ProtectFile(indexPath);
    AppendTemplate(headerTemplate, file);

    PageWriter page(file, codePage, extras != nullptr);
    if (view.DoThumbsChecked()) MakeThumbDir(view, run);
    // The command line names the folder by its own name (a published page
    // does not show where it was made) and counts the pictures it lists.
    const std::string heading = extras != nullptr && !extras->ShowPath ? FolderNameOf(Folder) : Folder;
    if (grid)
        WriteGridHead(file, codePage, english, heading, list.Count(), clock ? clock() : LocalNow(),
                      {extras->ParentPage, extras->SubAlbums, settings.ImagesHTML});
    else {
        if (extras != nullptr) WriteAlbumLinks(page, *extras, settings.ImagesHTML, english);
        WriteHead(page, heading, extras != nullptr ? list.Count() : view.FileCount(), clock ? clock() : LocalNow(),
                  english);
    }
    {
        BusyPointer busy(view);
        // What follows a picture's thumbnail: its row (or its failure).
        const auto finish = [&](const std::string& name, TImgInfo& info, const std::exception_ptr& failure) {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const EPictureSkipped& skipped) {
                    if (!skipped.Message().empty()) RunWarning(skipped.Message());
                    return;  // not read: no row
                } catch (const EGalleryRefused&) {
                    throw;  // a setting, not this picture: no later picture would do better
                } catch (const std::exception& error) {
                    if (!view.KeepGoing() || FailsEveryPicture(error, view, run)) throw;
                    // The row of a picture that cannot be read: nothing made for it.
                    info = TImgInfo{};
                    info.LinkName = name;
                    view.PictureFailed(name, DescribedError(error));
                }
            }
            view.ProcessPendingEvents();
            if (grid)
                WriteGridItem(file, codePage, english, name, FileSizeOf(Folder + "/" + name), info);
            else
                WriteRow(page, name, FileSizeOf(Folder + "/" + name), info);
            view.PictureDone(name, info);
        };
        Reuse reuse{run, nullptr, {}};
        if (const GalleryExtras* extras = view.Extras()) reuse.Records = extras->Records;
        reuse.Plan(view, list);
        if (view.Jobs() > 1 && MakeThumbsInParallel(view, list, guard, reuse, finish)) {
            // done by the workers, rows written in list order
        } else {
            const int count = view.FileCount();
            TImgInfo info;
            for (int index = 0; index < count; ++index) {
                // The list may have shrunk while events were let through (another
                // folder chosen): what is no longer there is not read.
                if (index >= view.FileCount()) break;
                const std::string name = view.FileName(index);
                if (!list.Takes(name)) continue;
                std::exception_ptr failure;
                try {
                    reuse.Make(name, info, view, guard);
                } catch (...) {
                    failure = std::current_exception();
                }
                finish(name, info, failure);
            }
        }
    }
    if (grid)
        WriteGridFoot(file, codePage, english, MakerLine(extras->FooterLink));
    else
        WriteFoot(page, extras);
    AppendTemplate(footerTemplate, file);
    // Let go first: a file held open cannot be renamed over everywhere.
    pageLock.reset();
    file.Close();
}

void AppendTextFile(const std::string& Source, const std::string& Target) {
    const auto source = quarnet::OpenTemplate(Source);
    if (!source) return;
    quarnet::TextFile target(Target, quarnet::TextFile::Mode::Append);
    quarnet::CopyLines(*source, target);
    target.Close();
}

std::int64_t FileSizeOf(const std::string& Path) {
    // The named entry itself, by its name: a "*" or "?" in it is a letter.
    return quarnet::files::SizeOf(quarnet::RunPath(Path)).value_or(0);
}

// quarnet gallery: one gallery run over a folder, from the command line.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Albums.h"
#include "Commands.h"
#include "GalleryCommandTexts.h"
#include "StillImages.h"
#include "gallery/FolderView.h"
#include "gallery/Gallery.h"
#include "gallery/GalleryFiles.h"
#include "gallery/GallerySettings.h"
#include "gallery/MemoryBudget.h"
#include "gallery/PictureList.h"
#include "gallery/RunFolder.h"
#include "gallery/RunState.h"
#include "gallery/Thumb.h"
#include "gif/GIFImage.h"
#include "platform/Exceptions.h"
#include "platform/color/LittleCms.h"
#include "platform/files/FileIO.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Picture.h"

namespace quarnet::cli {
namespace {

struct GalleryOptions {
    std::string Lang;
    std::string Encoding = "utf-8";
    std::string ThumbDir = TGallerySettings().ThumbDir;
    std::string Prefix = TGallerySettings().ThumbPrefix;
    std::string Index = TGallerySettings().ImagesHTML;
    std::int32_t MaxSize = TGallerySettings().MaxThumbSize;
    std::string TemplatePath;
    bool NoThumbs = false;
    bool NoConvert = false;
    bool KeepGoing = false;
    bool StopOnError = false;
    bool ShowPath = false;
    std::string FooterLink;
    bool Verbose = false;
    bool Quiet = false;
    int Jobs = 0;
    std::int64_t MemoryMB = -1;  // -1: a share of the physical memory
    std::int64_t MaxFileMB = 256;
    bool Fast = false;
    bool Exact = false;
    bool Force = false;
    bool Prune = false;
    bool NoOrient = false;
    bool Recursive = false;
    bool NoColor = false;
    std::string Page = "table";
    std::string Folder;
};

// --jobs 0: one worker a core the program may run on (its affinity, as
// taskset or a container sets it), else a core of the machine.
int WorkerCount(int jobs) {
    if (jobs > 0) return jobs;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Under "taskset -c 0-3" on a machine of 16 cores this gives 4. The call fails when the
    // kernel's CPU mask is larger than cpu_set_t; the machine's core count below then decides.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, but a run needs at least one
    // worker.
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// The most megabytes --memory and --max-file take: their bytes must fit the
// 64-bit counts they become, or a huge value would wrap to a tiny limit.
constexpr std::int64_t LargestMegabytes = std::numeric_limits<std::int64_t>::max() >> 20;

// The memory budget when --memory is not given: a quarter of the physical
// memory, so that a run on a folder of huge pictures leaves the machine
// usable.
std::int64_t DefaultMemoryMB() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 1024;
    return std::max<std::int64_t>(static_cast<std::int64_t>(pages) * pageSize / 4 / (1 << 20), 64);
}

// German when the locale's language is German, English otherwise.
std::string LocaleLanguage() {
    // The order is the one the C library uses for messages: LC_ALL overrides LC_MESSAGES, which
    // overrides LANG. The first variable that is set and not empty decides alone, so LC_ALL=C with
    // LANG=de_DE.UTF-8 gives English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return std::strncmp(value, "de", 2) == 0 ? "de" : "en";
    }
    return "en";
}

// The language of the command's texts and of its runs, as --lang or the
// locale chose it.
bool textsInEnglish = true;

std::string Say(const TextPair& text, std::initializer_list<std::string> values = {}) {
    return Fill(text.For(textsInEnglish), values);
}

// "1 picture", "2 pictures" in the run's language.
std::string Counted(const texts::CountedNoun& noun, std::int64_t count) {
    return Say(count == 1 ? noun.One : noun.Other, {std::to_string(count)});
}

// Bytes of the well-formed UTF-8 character at text[at], 0 when none starts
// there; codePoint is set when one does.
std::size_t Utf8CharacterAt(const std::string& text, std::size_t at, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (i > 1 && (byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    codePoint = value;
    return length;
}

// text as it may reach a terminal: control characters (a name can hold
// any byte but "/") written as \x1b, so no name moves the cursor, clears the
// screen or sets the window's title. That takes the 8-bit controls too
// (U+009B is a terminal's CSI as ESC [ is), and bytes that are no UTF-8,
// which a terminal would show as it pleases.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char byte) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        out += code;
    };
    for (std::size_t at = 0; at < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8CharacterAt(text, at, codePoint);
        if (length == 0) {
            escape(static_cast<unsigned char>(text[at++]));
            continue;
        }
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F))
            for (std::size_t i = 0; i < length; ++i) escape(static_cast<unsigned char>(text[at + i]));
        else
            out.append(text, at, length);
        at += length;
    }
    return out;
}

// Lines to standard output and standard error from the run's thread and
// its workers, one at a time.
std::mutex& ConsoleLock() {
    static std::mutex lock;
    return lock;
}

// The console: status lines, a progress bar on a terminal, plain lines
// otherwise, nothing when quiet. Counts what the run made.
class ConsoleView : public FolderView {
public:
    ConsoleView(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal) {}

    // Counts the pictures of the list; run in the picture folder.
    void Start(const std::set<std::string>& ownFiles) {
        total_ = 0;
        const PictureList list(*this, ownFiles);
        for (const std::string& name : Files())
            if (list.Takes(name)) ++total_;
        skipped_ = list.SkippedFiles();
    }
    const std::vector<PictureList::Skipped>& Skipped() const { return skipped_; }

    void SetStatusText(const std::string& text) override { Line(text); }

    void SetNameLabel(const std::string& text) override {
        const std::lock_guard<std::mutex> hold(ConsoleLock());
        current_ = text;
        ++count_;
        if (quiet_ || gone_) return;
        if (!terminal_) {
            std::printf("[%d/%d] %s\n", count_, total_, Escaped(text).c_str());
            Flush();
            return;
        }
        DrawBar();
    }

    bool KeepGoing() override { return keepGoing_; }
    void SetKeepGoing(bool on) { keepGoing_ = on; }

    void PictureFailed(const std::string& name, const std::string& message) override {
        // The name is put in front only when the message does not already contain it, so no line
        // names the picture twice.
        failures_.push_back(message.find(name) == std::string::npos ? name + ": " + message : message);
    }
    const std::vector<std::string>& Failures() const { return failures_; }

    void PictureDone(const std::string& name, const TImgInfo& info) override {
        ++pictures_;
        if (!info.ThumbName.empty()) ++thumbnails_;
        if (LowerExtensionOf(name) == ".bmp" && info.LinkName != name) ++conversions_;
        current_.clear();
    }

    // Ends the progress bar's line.
    void Finish() {
        const std::lock_guard<std::mutex> hold(ConsoleLock());
        ClearBar();
    }

    void Line(const std::string& text) {
        const std::lock_guard<std::mutex> hold(ConsoleLock());
        if (quiet_ || gone_) return;
        ClearBar();
        std::printf("%s\n", Escaped(text).c_str());
        Flush();
    }

    // A line to standard error, under ConsoleLock: the bar's line is
    // cleared first and drawn again after it, so the two never share a line.
    void ErrorLine(const std::string& text) {
        const bool bar = barShown_;
        ClearBar();
        std::fprintf(stderr, "%s\n", Escaped(text).c_str());
        std::fflush(stderr);
        if (bar && !gone_) DrawBar();
    }

    // True once standard output could not be written (a closed pipe): the
    // run goes on without progress.
    bool OutputGone() const { return gone_; }

    const std::string& Current() const { return current_; }
    int Pictures() const { return pictures_; }
    int Thumbnails() const { return thumbnails_; }
    int Conversions() const { return conversions_; }

private:
    void DrawBar() {
        constexpr int Width = 30;
        const int filled = total_ > 0 ? std::min(count_, total_) * Width / total_ : Width;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(Width, '.');
        std::printf("\r\033[K[%s] %d/%d %s", bar.c_str(), count_, total_, Escaped(current_).c_str());
        Flush();
        barShown_ = !gone_;
    }
    void ClearBar() {
        if (barShown_ && !gone_) std::printf("\r\033[K");
        barShown_ = false;
        Flush();
    }
    void Flush() {
        if (gone_) return;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) gone_ = true;
    }

    bool quiet_;
    bool terminal_;
    bool gone_ = false;
    bool keepGoing_ = false;
    std::vector<std::string> failures_;
    std::vector<PictureList::Skipped> skipped_;
    bool barShown_ = false;
    int total_ = 0;
    int count_ = 0;
    int pictures_ = 0;
    int thumbnails_ = 0;
    int conversions_ = 0;
    std::string current_;
};

// The run's files are reached in folder, by its path joined with their
// names; the current directory stays where the program was started. A
// folder that could not be entered (not searchable) is refused first.
class InRunFolder {
public:
    explicit InRunFolder(const std::string& folder) : scope_(Entered(folder)) {}

private:
    static const std::string& Entered(const std::string& folder) {
        // Its "." is reached only through the folder, as entering it is.
        if (const files::Facts inside = files::FactsOf(folder + "/."); !inside.Present)
            throw std::runtime_error(Say(texts::CannotEnterFolder, {folder, std::strerror(inside.Error)}));
        return folder;
    }
    RunFolderScope scope_;
};

std::string FullPath(const std::string& folder) {
    // Made absolute while the starting folder is still current, so the result stays valid after
    // the change of directory. From /srv, "photos/." becomes "/srv/photos/" and then
    // "/srv/photos"; the size test keeps the root "/" from becoming empty.
    std::string full = std::filesystem::absolute(folder).lexically_normal().string();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}

// The console of the run under way, for lines to standard error.
ConsoleView* console = nullptr;

void Fail(const std::string& message) {
    const std::lock_guard<std::mutex> hold(ConsoleLock());
    if (console != nullptr)
        console->ErrorLine("quarnet: " + message);
    else
        std::fprintf(stderr, "quarnet: %s\n", Escaped(message).c_str());
}

std::string Described(const std::exception& error) { return DescribedError(error); }

// "skipped 3 files: 2 TIFF, 1 not a picture": the kinds most often first.
std::string SkippedLine(const std::vector<PictureList::Skipped>& skipped) {
    std::map<std::string, int> byKind;
    for (const PictureList::Skipped& file : skipped) ++byKind[file.Kind];
    std::vector<std::pair<std::string, int>> kinds(byKind.begin(), byKind.end());
    // Kinds by count; "not a picture" last among equals.
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return !a.first.empty() && b.first.empty();
    });
    std::string parts;
    for (const auto& [kind, count] : kinds) {
        if (!parts.empty()) parts += ", ";
        parts += std::to_string(count) + " " + (kind.empty() ? Say(texts::NotAPicture) : kind);
    }
    return Say(skipped.size() == 1 ? texts::SkippedOne : texts::SkippedMany, {std::to_string(skipped.size()), parts});
}

// The records of the run under way, told the warnings of each picture.
std::atomic<RunState*> recordsOfRun{nullptr};

void PrintWarning(const std::string& name, const std::string& message) {
    const std::string line =
        name.empty() ? "quarnet: warning: " + message : "quarnet: " + name + ": warning: " + message;
    const std::lock_guard<std::mutex> hold(ConsoleLock());
    if (console != nullptr)
        console->ErrorLine(line);
    else
        std::fprintf(stderr, "%s\n", Escaped(line).c_str());
}

// A warning of the picture in hand, as one line naming it. A JPEG picture
// may be decoded twice (its preview, then its thumbnail): libjpeg's same
// text is told once per picture.
void WarningLine(const std::string& message, bool once) {
    thread_local std::string picture;
    thread_local std::set<std::string> told;
    const std::string& name = PictureInHand();
    if (name != picture) {
        picture = name;
        told.clear();
    }
    if (once && !told.insert(message).second) return;
    if (RunState* records = recordsOfRun.load(); records != nullptr && !name.empty()) records->Warned(name, message);
    PrintWarning(name, message);
}

// A picture cut short or damaged may still give a thumbnail (or be copied,
// when it cannot be read at all), but must not pass for a sound one: the
// readers' warnings and errors go to standard error (the module keeps them
// silent).
void TellWarnings() {
    GIFDefaultWarningHandler = [](const void*, int, const std::string& message) { WarningLine(message, false); };
    SetJpegWarningHook([](const std::string& message) { WarningLine(message, true); });
    UnreadablePictureHook() = [](const std::string& message) { WarningLine(message, true); };
    RunWarningHook() = [](const std::string& message) { WarningLine(message, false); };
}

// What shapes every output of a run: the program itself (its version, and
// its file's size and time, so a rebuilt program makes everything again)
// and the settings that change a thumbnail, a copy or a converted file.
std::string OutputShape(const GalleryOptions& options) {
    static const std::string program = [] {
        const FileFacts self = FactsOf("/proc/self/exe", true);
        return std::string(QUARNET_VERSION) + "+" + std::to_string(self.Size) + "@" + std::to_string(self.ModifiedNs);
    }();
    return program + ";max=" + std::to_string(options.MaxSize) + ";dir=" + options.ThumbDir +
           ";prefix=" + options.Prefix + ";convert=" + (options.NoConvert ? "0" : "1") +
           ";fast=" + (options.Fast ? "1" : "0") + ";orient=" + (options.NoOrient ? "0" : "1") +
           ";color=" + (options.NoColor ? "0" : "1");
}

// The records of earlier runs, kept in the thumbnail folder; none with
// --exact (the module keeps none) or without thumbnails.
std::unique_ptr<RunState> OpenRecords(const GalleryOptions& options, const std::string& folder) {
    if (options.Exact || options.NoThumbs) return nullptr;
    const std::string thumbDir = options.ThumbDir.front() == '/' ? options.ThumbDir : folder + "/" + options.ThumbDir;
    auto state = std::make_unique<RunState>(thumbDir + "/" + std::string(RunStateName), OutputShape(options));
    state->Load([](const std::string& message) { WarningLine(message, false); });
    if (options.Force) state->ForgetAll();
    // A picture taken from its record tells what it told when it was made.
    state->SetReplay(PrintWarning);
    return state;
}

// Keeps the records of the run; a failure only costs the next run its
// shortcut, so it is a warning (and nothing when the run failed anyway).
void SaveRecords(RunState& records, bool tell) {
    try {
        records.Save();
    } catch (const std::exception& e) {
        if (tell) WarningLine(e.what(), false);
    }
}

// What the albums of a tree add up to.
struct Totals {
    int Folders = 0;
    int Pictures = 0;
    int Thumbnails = 0;
    int Conversions = 0;
};

// One gallery run over folder; album, when given, is its place in a tree.
int RunFolder(const GalleryOptions& options, const TGallerySettings& settings, const std::string& folder,
              const Album* album, Totals& totals) {
    ConsoleView view(options.Quiet, files::OutputIsTerminal());
    console = &view;
    struct Forget {
        ~Forget() { console = nullptr; }
    } forget;
    view.DoThumbs = !options.NoThumbs;
    view.Convert2JPEG = !options.NoConvert;
    // Past a failing picture by default; --exact stops as the module does.
    view.SetKeepGoing(!options.StopOnError && (options.KeepGoing || !options.Exact));
    view.JobCount = WorkerCount(options.Jobs);
    view.FastJpeg = options.Fast;
    view.MaxThumbSize = settings.MaxThumbSize;
    view.English = textsInEnglish;
    if (!options.Exact) {
        GalleryExtras& extras = view.Additions.emplace();
        if (album != nullptr) {
            if (album->HasParent) extras.ParentPage = "../" + settings.ImagesHTML;
            extras.SubAlbums = album->SubAlbums;
        }
        extras.ShowPath = options.ShowPath;
        extras.FooterLink = options.FooterLink;
        extras.Orient = !options.NoOrient;
        if (!options.NoColor) extras.Colors = MakeLittleCmsManager();
        extras.Page = options.Page == "grid" ? PageStyle::Grid : PageStyle::Table;
        extras.MaxFileBytes = static_cast<std::uint64_t>(options.MaxFileMB) << 20;
    }
    // The budget changes when pictures are made, not what is written: also
    // with --exact.
    const std::int64_t memory = options.MemoryMB < 0 ? DefaultMemoryMB() : options.MemoryMB;
    if (memory > 0) {
        // Each worker's heap keeps what it freed up to the trim threshold:
        // with a budget, what a picture freed goes back to the system
        // before the next one is let in.
        ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
        view.Memory =
            std::make_shared<MemoryBudget>(static_cast<std::uint64_t>(memory) << 20, [] { ::malloc_trim(0); });
    }
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<RunState> records;
    try {
        view.ListFolder(folder);
        const InRunFolder inFolder(folder);
        view.Start({settings.ImagesHTML, settings.HeaderTemplate, settings.FooterTemplate});
        records = OpenRecords(options, folder);
        if (records) view.Additions->Records = records.get();
        recordsOfRun = records.get();
        MakeGallery(folder, view, RunInputs{settings, textsInEnglish});
        recordsOfRun = nullptr;
        if (records && options.Prune)
            for (const std::string& removed : records->Prune(options.ThumbDir))
                view.Line(Say(texts::Pruned, {removed}));
        if (records && (records->Changed() || !records->Loaded())) SaveRecords(*records, true);
    } catch (const std::exception& e) {
        view.Finish();
        recordsOfRun = nullptr;
        // What was made before the error is recorded as made.
        if (records && records->Changed()) SaveRecords(*records, false);
        std::string message = Described(e);
        const std::string& picture = view.Current();
        if (!picture.empty() && message.find(picture) == std::string::npos) message = picture + ": " + message;
        Fail(message);
        return ExitFailure;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char summary[64];
    std::snprintf(summary, sizeof summary, "%.2f", seconds);
    if (records && records->Reused() > 0)
        view.Line(Say(texts::UpToDate, {std::to_string(records->Reused()), std::to_string(view.Pictures())}));
    view.Line(Say(texts::Done,
                  {Counted(texts::Pictures, view.Pictures()), Counted(texts::Thumbnails, view.Thumbnails()),
                   Counted(texts::Conversions, view.Conversions()), folder + "/" + settings.ImagesHTML, summary}));
    ++totals.Folders;
    totals.Pictures += view.Pictures();
    totals.Thumbnails += view.Thumbnails();
    totals.Conversions += view.Conversions();
    if (!view.Skipped().empty()) view.Line(SkippedLine(view.Skipped()));
    if (options.Verbose)
        for (const PictureList::Skipped& file : view.Skipped())
            view.Line("  " + file.Name + " (" + (file.Kind.empty() ? Say(texts::NotAPicture) : file.Kind) + ")");
    if (view.Failures().empty()) return ExitOk;
    for (const std::string& failure : view.Failures()) Fail(failure);
    Fail(Say(texts::Failed, {std::to_string(view.Failures().size()), std::to_string(view.Pictures())}));
    return ExitFailure;
}

int RunGallery(const GalleryOptions& options) {
    textsInEnglish = options.Lang == "en";
    const std::string folder = FullPath(options.Folder);
    const files::Facts facts = files::FactsOf(folder);
    if (!facts.Present) {
        Fail(Say(texts::CannotUseFolder, {folder, std::strerror(facts.Error)}));
        return ExitFailure;
    }
    if (facts.Kind != files::EntryKind::Folder) {
        Fail(Say(texts::CannotUseFolder, {folder, Say(texts::NotAFolder)}));
        return ExitFailure;
    }
    if (int error = 0; !files::MayWriteInto(folder, error)) {
        Fail(Say(texts::CannotWriteFolder, {folder, std::strerror(error)}));
        return ExitFailure;
    }

    // Templates are looked up where the user pointed from, not inside the
    // picture folder; a folder given without its separator gets one.
    std::string templatePath = options.TemplatePath;
    if (!templatePath.empty()) {
        std::error_code unknown;  // a path that cannot be examined is taken as a name prefix
        const bool isFolder = templatePath.back() == '/' || std::filesystem::is_directory(templatePath, unknown);
        templatePath = std::filesystem::absolute(templatePath).lexically_normal().string();
        if (isFolder && templatePath.back() != '/') templatePath += '/';
    }

    TGallerySettings settings;
    settings.ThumbDir = options.ThumbDir;
    settings.ThumbPrefix = options.Prefix;
    settings.ImagesHTML = options.Index;
    settings.MaxThumbSize = options.MaxSize;
    settings.TemplatePath = templatePath;
    settings.PageCodePage = options.Encoding == "windows-1252" ? CodePage::Windows1252 : CodePage::Utf8;

    TellWarnings();
    // A reader of the output that goes away (`| head`) ends the progress,
    // never the run: the write fails instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!options.Exact) {
        // The readers of the pictures only the command line takes.
        RegisterStillImages();
        for (const char* jpeg : {"jpe", "jfif"})
            TPicture::RegisterFileFormat({jpeg, "JPEG-Grafikdatei", [] { return std::make_unique<TJPEGImage>(); }});
    }
    Totals totals;
    if (!options.Recursive) return RunFolder(options, settings, folder, nullptr, totals);
    // A gallery in every folder of the tree that holds pictures; one that
    // fails does not keep the others from being made.
    const auto started = std::chrono::steady_clock::now();
    const std::vector<Album> albums = FindAlbums(folder, options.ThumbDir, options.Exact);
    int code = ExitOk;
    for (std::size_t i = 0; i < albums.size(); ++i) {
        if (!options.Quiet) {
            std::printf("%s\n", Say(texts::AlbumStart, {std::to_string(i + 1), std::to_string(albums.size()),
                                                        albums[i].Name.empty() ? "." : Escaped(albums[i].Name)})
                                    .c_str());
            std::fflush(stdout);
        }
        if (RunFolder(options, settings, albums[i].Folder, &albums[i], totals) != ExitOk) code = ExitFailure;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char took[64];
    std::snprintf(took, sizeof took, "%.2f", seconds);
    if (!options.Quiet)
        std::printf("%s\n", Say(texts::AlbumsDone,
                                {Counted(texts::Folders, totals.Folders), Counted(texts::Pictures, totals.Pictures),
                                 Counted(texts::Thumbnails, totals.Thumbnails),
                                 Counted(texts::Conversions, totals.Conversions), took})
                                .c_str());
    return code;
}

}  // namespace

void AddGalleryCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<GalleryOptions>();
    auto* cmd = app.add_subcommand("gallery",
                                   "Make a web gallery of a folder of pictures: a thumbnail of every .bmp, .gif, .jpg "
                                   "(.jpeg, .jpe), .png and .webp file in a sub-folder, JPEG copies of BMP pictures, "
                                   "and an index page.");
    cmd->add_option("--lang", options->Lang,
                    "Language of the page and the status texts: en or de (default: de when the locale's "
                    "language is German, en otherwise)")
        ->check(CLI::IsMember({"en", "de"}));
    cmd->add_option("--encoding", options->Encoding, "Encoding of the page text: utf-8 (default) or windows-1252")
        ->check(CLI::IsMember({"utf-8", "windows-1252"}));
    cmd->add_option("--thumb-dir", options->ThumbDir, "Thumbnail folder, inside FOLDER (default: Thumb)");
    cmd->add_option("--prefix", options->Prefix, "Text put in front of every thumbnail's name (default: t_)");
    cmd->add_option("--index", options->Index, "File name of the index page inside FOLDER (default: images.htm)");
    cmd->add_option("--max-size", options->MaxSize,
                    "Largest thumbnail side in pixels (default: 300); pictures with both sides below it are "
                    "copied (GIF, JPEG) or drawn at full size (BMP)")
        ->check(CLI::Range(1, std::numeric_limits<std::int32_t>::max()));
    cmd->add_option("--template-path", options->TemplatePath,
                    "Folder holding the header and footer templates htest.htm and ftest.htm, copied into the "
                    "page before and after its own text (default: FOLDER itself)");
    cmd->add_flag("--no-thumbs", options->NoThumbs, "Make no thumbnails (rows are still written)");
    cmd->add_flag("--no-convert", options->NoConvert, "Do not write JPEG copies of BMP pictures");
    cmd->add_flag(
        "--keep-going", options->KeepGoing,
        "Go on past a picture whose thumbnail or conversion fails (the default, also with --exact when "
        "given): it gets a row of 0 x 0 linked to itself, every failure is printed at the end, and the exit code "
        "is 1");
    cmd->add_flag("--stop-on-error", options->StopOnError,
                  "End the run at the first picture whose thumbnail or conversion fails, as the module does "
                  "(the default with --exact)");
    cmd->add_flag("--show-path", options->ShowPath,
                  "Name the folder by its full path in the page's heading (default: by its own name only)");
    cmd->add_option("--footer-link", options->FooterLink,
                    "Web address shown as a link in the page's maker line (default: none)");
    cmd->add_flag("-v,--verbose", options->Verbose, "Also name every file that was skipped, and why");
    cmd->add_option("-j,--jobs", options->Jobs,
                    "Pictures made at once (default 0: one a processor core; 1: one after the other); the page "
                    "and every file are the same whatever the number")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()));
    cmd->add_option("--memory", options->MemoryMB,
                    "Megabytes that the pictures being made may hold at once, all workers together; a worker "
                    "waits until its picture fits, and one larger than the whole budget is made alone (default: "
                    "a quarter of the physical memory, " +
                        std::to_string(DefaultMemoryMB()) + " here; 0: no bound)")
        ->check(CLI::Range(std::int64_t{0}, LargestMegabytes));
    auto* maxFile =
        cmd->add_option("--max-file", options->MaxFileMB,
                        "Largest picture file in megabytes; a larger one is refused with a message instead of being "
                        "read or copied (default: 256; 0: no limit)")
            ->check(CLI::Range(std::int64_t{0}, LargestMegabytes));
    cmd->add_flag("--fast", options->Fast,
                  "Decode large JPEG pictures at a reduced scale for their thumbnails (libjpeg's DCT scaling, "
                  "at least twice the thumbnail's size): much faster, but it changes the thumbnails' pixels "
                  "slightly; sizes, names and the page stay the same");
    cmd->add_flag("-r,--recursive", options->Recursive,
                  "Make a gallery in every sub-folder too (same settings, each with its own page and thumbnail "
                  "folder), each page linking its sub-albums and its parent; hidden folders, thumbnail folders, "
                  "folders without pictures below them and linked folders are left out");
    cmd->add_flag("--force", options->Force,
                  "Make every picture again, even those whose thumbnails are up to date (a re-run otherwise "
                  "makes only the pictures that are new or changed, or whose thumbnails were changed)");
    cmd->add_flag("--prune", options->Prune,
                  "Remove the thumbnails of pictures that are gone (only files this program made and that are "
                  "unchanged since)");
    cmd->add_flag("--no-color", options->NoColor,
                  "Reduce JPEG pictures with their stored colour values: without it, an embedded ICC colour "
                  "profile (Adobe RGB, CMYK, grey) is turned into sRGB for the thumbnail, which then carries "
                  "no profile");
    cmd->add_flag("--no-orient", options->NoOrient,
                  "Do not turn the thumbnails of JPEG pictures upright by their EXIF orientation");
    cmd->add_option("--page", options->Page,
                    "Kind of index page: table (default: the module's table of names, sizes and thumbnails) "
                    "or grid (thumbnails that reflow to the window's width, and a viewer that opens a picture "
                    "on click and steps with the arrow keys or a swipe)")
        ->check(CLI::IsMember({"table", "grid"}));
    cmd->add_flag("--exact", options->Exact,
                  "Make exactly the gallery the module's window makes, byte for byte: none of the command "
                  "line's additions (so not with --fast, --page grid, --footer-link, --max-file or --prune)");
    cmd->add_flag("-q,--quiet", options->Quiet, "Print nothing but errors");
    cmd->add_option("FOLDER", options->Folder, "The folder of pictures")->required();
    cmd->callback([options, maxFile, &exitCode] {
        if (options->Lang.empty()) options->Lang = LocaleLanguage();
        if (options->ThumbDir.empty()) throw CLI::ValidationError("--thumb-dir", "must not be empty");
        if (options->Index.empty()) throw CLI::ValidationError("--index", "must not be empty");
        if (options->Folder.empty()) throw CLI::ValidationError("FOLDER", "must not be empty");
        if (options->KeepGoing && options->StopOnError)
            throw CLI::ValidationError("--keep-going", "and --stop-on-error ask for the opposite");
        // Each asks for what --exact leaves out, or changes the bytes it
        // makes: refused, rather than one of the two silently winning.
        if (options->Exact) {
            const std::pair<bool, const char*> additions[] = {{options->Fast, "--fast"},
                                                              {options->Page == "grid", "--page grid"},
                                                              {!options->FooterLink.empty(), "--footer-link"},
                                                              {maxFile->count() > 0, "--max-file"},
                                                              {options->Prune, "--prune"}};
            for (const auto& [given, name] : additions)
                if (given)
                    throw CLI::ValidationError(name,
                                               "cannot be used with --exact, which makes the module's "
                                               "gallery byte for byte");
        }
        try {
            exitCode = RunGallery(*options);
        } catch (const std::exception& e) {
            // Whatever the checks before the run raise (the working folder
            // gone, a path the system refuses) ends it like any other error.
            Fail(e.what());
            exitCode = ExitFailure;
        }
    });
}

}  // namespace quarnet::cli

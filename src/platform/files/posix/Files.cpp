#include "platform/files/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Exceptions.h"

namespace quarnet::files {
namespace {

std::atomic<unsigned> temporaryCounter{0};

// ".quarnet-PID-N.part" beside the target: hidden, so no folder listing of
// ours ever shows it as a picture, and short, so a target whose name is as
// long as the system allows still gets one.
std::string TemporaryNameFor(const std::string& target) {
    const auto slash = target.find_last_of('/');
    // "/a/b.bmp" gives the folder "/a/"; a bare name gives an empty folder, so the temporary file
    // lands in the current directory. Staying in the target's folder matters because rename cannot
    // cross file systems.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return folder + ".quarnet-" + std::to_string(::getpid()) + "-" + std::to_string(temporaryCounter.fetch_add(1)) +
           ".part";
}

[[noreturn]] void FailIO(const char* what, const std::string& name, int error) {
    throw EInOutError(std::string(what) + " " + name + ": " + std::strerror(error), error);
}

// False once an unnamed file could not be given a name in this process.
std::atomic<bool> unnamedUsable{true};
// How an unnamed file is linked: by its descriptor (needs a recent system
// or the right to search every folder), or through /proc.
std::atomic<bool> linkByDescriptor{true};

// Gives the unnamed file open at fd the name name in the folder open at
// folder; 0, or the system's error number.
int LinkUnnamed(int fd, int folder, const std::string& name) {
    if (linkByDescriptor.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return errno;
        // ENOENT: refused by descriptor, or the folder has gone; /proc tells.
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        linkByDescriptor.store(false, std::memory_order_relaxed);
        return 0;
    }
    return errno;
}

// A new file under a temporary name in the folder open at folder, name set
// to it; the descriptor, or -1 with errno set (and name empty).
int OpenNamedTemporary(std::string& name, int folder) {
    name = TemporaryNameFor("");
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) name.clear();
    return fd;
}

}  // namespace

bool IsSeparator(char c) { return c == '/'; }

bool Exists(const std::string& path) {
    // lstat looks at the link itself, so a link that leads nowhere still counts as an entry.
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::int64_t> SizeOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

MakeFolderResult MakeFolder(const std::string& path) {
    MakeFolderResult result;
    if (::mkdir(path.c_str(), 0777) == 0) {
        result.Created = true;
        return result;
    }
    result.Error = errno;
    // EEXIST is also what mkdir reports when the name belongs to an ordinary file, so
    // AlreadyExists alone does not prove that a folder is there.
    result.AlreadyExists = result.Error == EEXIST;
    return result;
}

std::string FullPathOf(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> cwd(4096);
    // ERANGE only means the buffer is too short: it grows from 4096 to 8192 and so on until the
    // path fits. Any other error ends the loop with an exception.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) FailIO("Cannot read", "the current folder", errno);
        cwd.resize(cwd.size() * 2);
    }
    std::string base = cwd.data();
    // In the root folder base is already "/", so "a" becomes "/a" and not "//a".
    if (base.empty() || base.back() != '/') base += '/';
    return base + path;
}

std::tm LocalTimeOf(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsReadOnly(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::string> RealPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string out = real;
    std::free(real);
    return out;
}

// path with ".", ".." and repeated separators taken out, by its text alone.
std::string Lexical(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

bool Under(const std::string& path, const std::string& folder) {
    if (folder == "/") return true;
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Where path ends once every link is followed; for a link that leads
// nowhere, where its text points.
std::optional<std::string> Resolved(const std::string& path) {
    if (auto real = RealPathOf(path)) return real;
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            // A name that does not exist (yet): its folder, then the name.
            const auto folder = RealPathOf(FolderOf(current));
            if (!folder) return std::nullopt;
            const auto slash = current.find_last_of('/');
            return Lexical(*folder + "/" + (slash == std::string::npos ? current : current.substr(slash + 1)));
        }
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) return std::nullopt;
        const std::string target(text.data(), static_cast<std::size_t>(n));
        if (!target.empty() && target[0] == '/') {
            current = target;
        } else {
            const auto folder = RealPathOf(FolderOf(current));
            if (!folder) return std::nullopt;
            current = *folder + "/" + target;
        }
        if (auto real = RealPathOf(current)) return real;
    }
    return std::nullopt;
}

std::string KindReason(EntryKind kind) {
    switch (kind) {
        case EntryKind::Folder: return std::strerror(EISDIR);
        case EntryKind::Pipe: return "is a pipe";
        case EntryKind::Device: return "is a device";
        case EntryKind::Link: return "is a symbolic link";
        default: return "is not a regular file";
    }
}

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISFIFO(mode)) return EntryKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::Device;
    return EntryKind::Other;
}

constexpr const char* LeavesFolder = "is a link leading out of the folder";
constexpr const char* OutsideFolder = "lies outside the folder";

// The last part of path: its name in its folder.
std::string LeafOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// True when the file open at fd lies inside folder, by the name the system
// keeps for it (/proc/self/fd); true where the system keeps none.
bool OpenedStaysInside(int fd, const std::string& folder) {
    static const bool named = IsFolder("/proc/self/fd");
    if (!named) return true;
    const auto base = RealPathOf(folder);
    const auto where = RealPathOf("/proc/self/fd/" + std::to_string(fd));
    return base && where && Under(*where, *base);
}

}  // namespace

bool IsLink(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

EntryKind KindOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return EntryKind::Missing;
    return KindOfMode(st.st_mode);
}

bool StaysInside(const std::string& path, const std::string& folder) {
    const auto base = RealPathOf(folder);
    const auto where = Resolved(path);
    return base && where && Under(*where, *base);
}

std::string WhyNotReplaceable(const std::string& target, const ReplaceRules& rules) {
    std::string name = target;
    if (rules.FollowLink && IsLink(target)) {
        const auto resolved = Resolved(target);
        if (!resolved) return "is a link that cannot be followed";
        name = *resolved;
    }
    // A folder that is not there holds nothing to replace: creating in it
    // fails with the system's own reason.
    if (!rules.Within.empty() && IsFolder(FolderOf(name)) && !StaysInside(FolderOf(name), rules.Within))
        return OutsideFolder;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0) return {};
    const EntryKind kind = KindOfMode(st.st_mode);
    if (kind == EntryKind::Link) {
        // Replaced itself, never written through, when it stays inside.
        if (rules.Within.empty()) return KindReason(kind);
        return StaysInside(name, rules.Within) ? std::string() : LeavesFolder;
    }
    if (kind != EntryKind::Regular) return KindReason(kind);
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    return {};
}

ReplacingFile::ReplacingFile(std::string target, const ReplaceRules& rules)
    : target_(std::move(target)), shown_(rules.Shown.empty() ? target_ : rules.Shown) {
    replaced_ = target_;
    if (rules.FollowLink && IsLink(target_))
        if (const auto resolved = Resolved(target_)) replaced_ = *resolved;
    if (const std::string why = WhyNotReplaceable(target_, rules); !why.empty())
        throw EFileCreateError(shown_, why, why == std::strerror(EISDIR) ? EISDIR : EINVAL);
    struct stat old {};
    const bool keep = rules.KeepMode && ::lstat(replaced_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // Every name is made in the folder as it is opened here, where it really
    // lies: a folder swapped for a link out meanwhile cannot take the file.
    folder_ = ::open(FolderOf(replaced_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) {
        const int error = errno;
        throw EFileCreateError(shown_, std::strerror(error), error);
    }
    if (!rules.Within.empty() && !OpenedStaysInside(static_cast<int>(folder_), rules.Within)) {
        ::close(static_cast<int>(folder_));
        folder_ = -1;
        throw EFileCreateError(shown_, OutsideFolder, EINVAL);
    }
    // A file without a name first: making it takes no lock on the folder
    // (many files written side by side in one folder would all wait for
    // it), and a run that dies leaves nothing behind. Where the file system
    // has none, or it could not be linked before, a named temporary file.
    int fd = -1;
    if (unnamedUsable.load(std::memory_order_relaxed))
        fd = ::openat(static_cast<int>(folder_), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        unnamed_ = true;
    } else {
        fd = OpenNamedTemporary(temporary_, static_cast<int>(folder_));
        if (fd < 0) {
            const int error = errno;
            ::close(static_cast<int>(folder_));
            folder_ = -1;
            throw EFileCreateError(shown_, std::strerror(error), error);
        }
    }
    handle_ = fd;
    // The mode a new file gets under the umask, narrowed where asked.
    struct stat made {};
    if (::fstat(fd, &made) != 0) return;
    mode_t mode = made.st_mode & 07777;
    if (keep)
        mode = old.st_mode & 07777;
    else if (rules.NoMoreOpenThan >= 0)
        mode &= static_cast<mode_t>(rules.NoMoreOpenThan) | S_IRWXU;
    if (mode != (made.st_mode & 07777)) static_cast<void>(::fchmod(fd, mode));
}

void UseUnnamedFiles(bool use) { unnamedUsable.store(use, std::memory_order_relaxed); }

ReplacingFile::~ReplacingFile() {
    Discard();
    if (folder_ >= 0) ::close(static_cast<int>(folder_));
}

void ReplacingFile::Discard() noexcept {
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) ::unlinkat(static_cast<int>(folder_), temporary_.c_str(), 0);
    temporary_.clear();
}

void ReplacingFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle_), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) FailIO("Cannot write", shown_, n < 0 ? errno : EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::Commit() {
    if (unnamed_ && CommitUnnamed()) return;
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    // A full disk may show only when the file is closed.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(static_cast<int>(folder_), temporary_.c_str(), 0);
        temporary_.clear();
        FailIO("Cannot write", shown_, error);
    }
    RenameOntoTarget();
}

void ReplacingFile::RenameOntoTarget() {
    // A rename never writes into what sits at the name: a link put there
    // meanwhile is replaced itself, a folder makes it fail.
    const int folder = static_cast<int>(folder_);
    if (::renameat(folder, temporary_.c_str(), folder, LeafOf(replaced_).c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, temporary_.c_str(), 0);
        temporary_.clear();
        throw EFileCreateError(shown_, std::strerror(error), error);
    }
    temporary_.clear();
}

bool ReplacingFile::CommitUnnamed() {
    const int fd = static_cast<int>(handle_);
    // What a close would report (a full disk on some file systems), asked of
    // a second descriptor: this one must stay open to be linked.
    const int second = ::dup(fd);
    if (second < 0 || ::close(second) != 0) {
        const int error = second < 0 ? EIO : errno;
        Discard();
        FailIO("Cannot write", shown_, error);
    }
    // The target's name when nothing is there (a link never replaces an
    // entry), otherwise a temporary name that is renamed onto it.
    const int folder = static_cast<int>(folder_);
    int error = LinkUnnamed(fd, folder, LeafOf(replaced_));
    if (error == EEXIST) {
        do {
            temporary_ = TemporaryNameFor("");
            error = LinkUnnamed(fd, folder, temporary_);
        } while (error == EEXIST);
    }
    if (error != 0) {
        temporary_.clear();
        // Refused a name (a system that links no file by its descriptor,
        // and no /proc): the bytes go to a named temporary file, and later
        // files start out named. Where that fails too, its reason is told.
        if (CopyToNamedTemporary()) {
            unnamedUsable.store(false, std::memory_order_relaxed);
            unnamed_ = false;
            return false;
        }
        error = errno;
        Discard();
        throw EFileCreateError(shown_, std::strerror(error), error);
    }
    ::close(fd);
    handle_ = -1;
    if (!temporary_.empty()) RenameOntoTarget();
    return true;
}

// The unnamed file's bytes and mode in a new named temporary file, which
// becomes the one to commit; false with errno set when it cannot be made.
bool ReplacingFile::CopyToNamedTemporary() {
    std::string named;
    const int out = OpenNamedTemporary(named, static_cast<int>(folder_));
    if (out < 0) return false;
    const int in = static_cast<int>(handle_);
    const auto fail = [&](int error) {
        ::close(out);
        ::unlinkat(static_cast<int>(folder_), named.c_str(), 0);
        Discard();
        FailIO("Cannot write", shown_, error);
    };
    char block[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(in, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, block + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail(w < 0 ? errno : EIO);
            done += w;
        }
        at += n;
    }
    struct stat st {};
    if (::fstat(in, &st) == 0) static_cast<void>(::fchmod(out, st.st_mode & 07777));
    ::close(in);
    handle_ = out;
    temporary_ = std::move(named);
    return true;
}

OpenedFile OpenRegularFile(const std::string& path, const std::string& within) {
    OpenedFile out;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        out.Error = errno;
        out.Reason = std::strerror(out.Error);
        return out;
    }
    if (S_ISLNK(st.st_mode) && !within.empty() && !StaysInside(path, within)) {
        out.Error = ELOOP;
        out.Reason = LeavesFolder;
        return out;
    }
    // Looked at before it is opened: opening some devices does something.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        out.Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        out.Reason = KindReason(KindOfMode(st.st_mode));
        return out;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.Error = errno;
        out.Reason = std::strerror(out.Error);
        return out;
    }
    // Whatever was put at the name meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.Error = EINVAL;
        out.Reason = KindReason(KindOfMode(st.st_mode));
        return out;
    }
    // A link swapped in between the look and the open is followed by the
    // open: where the opened file really lies decides.
    if (!within.empty() && !OpenedStaysInside(fd, within)) {
        ::close(fd);
        out.Error = ELOOP;
        out.Reason = LeavesFolder;
        return out;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    out.File = PlainFile(fd);
    return out;
}

int RemoveStaleParts(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    const std::string prefix = ".quarnet-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 8 ||
            name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        const auto dash = middle.find('-');
        if (dash == std::string::npos || dash == 0 || dash + 1 >= middle.size() ||
            middle.find_first_not_of("0123456789-") != std::string::npos)
            continue;
        const long pid = std::strtol(middle.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still there, or not ours to ask
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

FileLock::FileLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        handle_ = fd;
        return;
    }
    error_ = errno;
    ::close(fd);
    heldElsewhere_ = error_ == EWOULDBLOCK;
}

FileLock::~FileLock() {
    // Closing the descriptor gives the lock back; the file itself stays.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void ReplaceFileContent(const std::string& target, const void* data, std::size_t size, const ReplaceRules& rules) {
    ReplacingFile file(target, rules);
    file.Write(data, size);
    file.Commit();
}

std::string ErrorText(int error) { return std::strerror(error); }

std::string ShownPath(std::string path) { return path; }

SteadyCurrentFolder::SteadyCurrentFolder() = default;
SteadyCurrentFolder::SteadyCurrentFolder(const std::string& /*folder*/) {}
SteadyCurrentFolder::~SteadyCurrentFolder() = default;

}  // namespace quarnet::files

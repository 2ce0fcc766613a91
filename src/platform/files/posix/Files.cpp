/*
 * Answers questions about paths with stat calls and puts new file content in place through a
 * temporary file and a rename. The lookups turn a failed call into false or nullopt, while the
 * writing side raises exceptions that carry the errno text. A ReplacingFile is opened by its
 * constructor, filled by Write and finished by one Commit; destroyed before that, it removes its
 * temporary file. handle_ at -1 means nothing is left to close or discard. FileLock keeps its lock
 * simply by keeping its descriptor open.
 */
#include "platform/files/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
    // Only an ordinary file (or none) is replaced by a rename. A link, a
    // device or a pipe is written into as it is: a rename would put a file
    // in place of the link or the device node itself.
    struct stat st {};
    const bool inPlace = ::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (!inPlace) temporary_ = TemporaryNameFor(target_);
    // O_EXCL makes a leftover file of the same temporary name an error instead of something to
    // overwrite. The in-place open truncates at once, so there the old content is gone even if
    // Commit is never reached.
    const int fd = inPlace ? ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                           : ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // errno is saved first, because building the message may allocate and change it.
        const int error = errno;
        throw EFCreateError("Cannot create file \"" + target_ + "\". " + std::strerror(error));
    }
    handle_ = fd;
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() noexcept {
    // After Commit the handle is -1, so the destructor leaves the finished file alone.
    if (handle_ < 0) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was really written.
        // A call interrupted by a signal before writing anything is repeated.
        const ssize_t n = ::write(static_cast<int>(handle_), p, size);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in for it; going on would loop without
        // progress.
        if (n <= 0) FailIO("Cannot write", target_, n < 0 ? errno : EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ReplacingFile::Commit() {
    const int fd = static_cast<int>(handle_);
    // Cleared before the close, so a later Discard cannot close the same number again when it may
    // already belong to another open file.
    handle_ = -1;
    // A full disk may show only when the file is closed.
    if (::close(fd) != 0) {
        const int error = errno;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        FailIO("Cannot write", target_, error);
    }
    if (temporary_.empty()) return;
    // rename swaps the name in one step: a reader opening the target gets either the old file or
    // the complete new one.
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        throw EFCreateError("Cannot create file \"" + target_ + "\". " + std::strerror(error));
    }
}

FileLock::FileLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return;
    // The lock belongs to this open of the file, so a second FileLock on the same path conflicts
    // even within one process. LOCK_NB makes the call return at once instead of waiting.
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

void ReplaceFileContent(const std::string& target, const void* data, std::size_t size) {
    // If Write raises, the destructor removes the temporary file and an ordinary target keeps its
    // old content.
    ReplacingFile file(target);
    file.Write(data, size);
    file.Commit();
}

}  // namespace quarnet::files

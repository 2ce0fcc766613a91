/*
 * Carries out the file layer's work with POSIX calls and hands failures back as errno values,
 * nullopt or false instead of throwing. An open goes from mode to system flags to a descriptor
 * that a PlainFile then owns and closes. ReadWholeFile opens and checks the file here, then leaves
 * the reading loop to ReadRest, which calls back into PlainFile::Read. Facts, listings and the
 * refusals of OpenPlainFile share one translation from mode bits to EntryKind. CurrentFolderScope
 * changes the folder of the whole process, so its objects must end in reverse order of their
 * making.
 */
#include "platform/files/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace quarnet::files {
namespace {

// Link can come out only for a mode taken with lstat, as stat and fstat report what a link leads
// to. Sockets end up as Other.
EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISFIFO(mode)) return EntryKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::Device;
    return EntryKind::Other;
}

// Widened before multiplying, so a narrower time_t cannot overflow: 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Only the two Create modes make a missing file, and both empty an existing one; Write and Append
// need the file to be there.
int FlagsOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return O_RDONLY;
        case OpenMode::ReadNoLink: return O_RDONLY | O_NOFOLLOW;
        case OpenMode::Write: return O_WRONLY;
        case OpenMode::ReadWrite: return O_RDWR;
        case OpenMode::Create: return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::CreateReadWrite: return O_RDWR | O_CREAT | O_TRUNC;
        case OpenMode::Append: return O_WRONLY | O_APPEND;
    }
    return O_RDONLY;
}

}  // namespace

// The result of this close is lost. A caller that needs it calls Close first, which leaves -1 here
// and nothing to do.
PlainFile::~PlainFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The file held before is closed first; without the self check, assigning an object to itself
// would close its own descriptor.
PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        written_ = other.written_;
    }
    return *this;
}

std::int64_t PlainFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::int64_t PlainFile::ReadFull(void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = Read(p + done, size - done);
        // An error after some bytes is not told by this call: 4 bytes read and then a failure
        // return 4.
        if (n < 0 && done == 0) return -1;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool PlainFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    // The count starts anew with each call: if 60 of 100 bytes are taken before a failure,
    // Written() says 60.
    written_ = 0;
    while (written_ < size) {
        const ssize_t n = ::write(fd_, p + written_, size - written_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes nothing sets no errno and would loop forever if retried, so an error
        // is supplied.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written_ += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t PlainFile::Seek(std::int64_t offset, From from) {
    const int whence = from == From::Start ? SEEK_SET : from == From::Here ? SEEK_CUR : SEEK_END;
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

bool PlainFile::Resize(std::int64_t size) { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

std::optional<std::int64_t> PlainFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

int PlainFile::Close() {
    if (fd_ < 0) return 0;
    // The descriptor is given up before the result is known, so neither a second Close nor the
    // destructor can close a number since reused for another file.
    return ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

OpenedPlainFile OpenPlainFile(const std::string& path, OpenMode mode, bool regularOnly) {
    OpenedPlainFile out;
    int flags = FlagsOf(mode) | O_CLOEXEC;
    struct stat st {};
    if (regularOnly) {
        // Looked at before it is opened: opening some devices does something.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            out.Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            out.RefusedKind = KindOfMode(st.st_mode);
            return out;
        }
        // Should a pipe take the name after the look, O_NONBLOCK keeps the open from waiting for a
        // writer; O_NOCTTY keeps a terminal from becoming the controlling one.
        flags |= O_NONBLOCK | O_NOCTTY;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        out.Error = errno;
        return out;
    }
    if (regularOnly) {
        // Whatever was put at the name meanwhile.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            out.Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            out.RefusedKind = KindOfMode(st.st_mode);
            return out;
        }
        // The flag served only the open; later reads get the usual blocking behaviour back.
        if (const int now = ::fcntl(fd, F_GETFL); now >= 0) static_cast<void>(::fcntl(fd, F_SETFL, now & ~O_NONBLOCK));
    }
    out.File = PlainFile(fd);
    return out;
}

Facts FactsOf(const std::string& path, bool followLinks) {
    struct stat st {};
    Facts facts;
    if (path.empty() || (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        facts.Error = path.empty() ? ENOENT : errno;
        return facts;
    }
    facts.Present = true;
    facts.Kind = KindOfMode(st.st_mode);
    facts.Size = st.st_size;
    facts.ModifiedNs = Nanoseconds(st.st_mtim);
    facts.ChangedNs = Nanoseconds(st.st_ctim);
    facts.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    facts.Links = st.st_nlink;
    // Only the read, write and execute bits are kept: 04755 becomes 0755.
    facts.Permissions = static_cast<int>(st.st_mode & 0777);
    return facts;
}

FolderListing ListFolder(const std::string& folder, bool hidden) {
    FolderListing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.Error = errno;
        return listing;
    }
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.empty() || name == "." || name == ".." || (!hidden && name[0] == '.')) continue;
        FolderEntry out;
        const std::string path = base + name;
        struct stat st {};
        // The listing tells a link as such on most file systems: one call
        // an entry then.
        out.IsLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN) {
            if (::lstat(path.c_str(), &st) != 0) continue;  // gone since it was listed
            out.IsLink = S_ISLNK(st.st_mode);
        }
        // Follows links, so Kind and Identity are the target's. A link that leads nowhere stays in
        // the listing with both at their defaults.
        if (::stat(path.c_str(), &st) == 0) {
            out.Kind = KindOfMode(st.st_mode);
            out.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        } else if (!out.IsLink) {
            continue;  // gone since it was listed
        }
        out.Name = std::move(name);
        listing.Entries.push_back(std::move(out));
    }
    ::closedir(dir);
    return listing;
}

WholeFile ReadWholeFile(const std::string& path, std::size_t streamLimit) {
    WholeFile out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.Error = errno;
        return out;
    }
    // Owns the descriptor from here on, so each return below closes it.
    PlainFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // st starts zeroed, so after a failed fstat the folder test is false and errno is told.
        out.Error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        return out;
    }
    const bool regular = S_ISREG(st.st_mode);
    // A regular file of 10 bytes starts with an 11-byte buffer, leaving room for the read that
    // finds the end without growing it.
    ReadRest(file, regular, regular ? static_cast<std::int64_t>(st.st_size) : 0, streamLimit, out);
    return out;
}

int RenameFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Takes away the name itself: for a link, the link and not its target.
int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int ChangeCurrentFolder(const std::string& folder) { return ::chdir(folder.c_str()) == 0 ? 0 : errno; }

CurrentFolderScope::CurrentFolderScope(const std::string& folder) {
    // Held as a descriptor, not a path, so the way back still works if the folder is renamed
    // meanwhile.
    saved_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(folder.c_str()) != 0) {
        error_ = errno;
        if (saved_ >= 0) ::close(static_cast<int>(saved_));
        // The folder was never changed, so the destructor must have nothing to restore.
        saved_ = -1;
    }
}

CurrentFolderScope::~CurrentFolderScope() {
    if (saved_ < 0) return;
    if (::fchdir(static_cast<int>(saved_)) != 0 && report_ != nullptr) report_(errno);
    ::close(static_cast<int>(saved_));
}

bool MayWriteInto(const std::string& folder, int& error) {
    // Making an entry in a folder takes both write and search rights. access asks for the real
    // user, not the effective one; error is set only on refusal.
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    error = errno;
    return false;
}

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

}  // namespace quarnet::files

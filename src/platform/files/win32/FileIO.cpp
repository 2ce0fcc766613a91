// The C runtime's files (msvcrt) with their POSIX meaning: every open is
// binary, so no LF ever becomes CR LF and pages and pictures stay byte
// exact, and none is inherited by a program the module starts.
#include "platform/files/FileIO.h"

#include <windows.h>

#include <direct.h>
#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

namespace quarnet::files {
namespace {

// Or-ed into both _open calls below. FlagsOf leaves it out, so a new open has to add it itself.
constexpr int Binary = O_BINARY | O_NOINHERIT;

// These tests compare the whole type field of the mode, so their order does not matter. Link and
// Missing never come from here.
EntryKind KindOfMode(unsigned mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISCHR(mode)) return EntryKind::Device;
    if ((mode & S_IFMT) == _S_IFIFO) return EntryKind::Pipe;
    return EntryKind::Other;
}

// Only the two Create modes make or empty a file. Write and ReadWrite keep the bytes already
// there, and Append fails with ENOENT on a missing file instead of making it.
int FlagsOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read:
        case OpenMode::ReadNoLink: return O_RDONLY;  // no links on the file systems the module meets
        case OpenMode::Write: return O_WRONLY;
        case OpenMode::ReadWrite: return O_RDWR;
        case OpenMode::Create: return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenMode::CreateReadWrite: return O_RDWR | O_CREAT | O_TRUNC;
        case OpenMode::Append: return O_WRONLY | O_APPEND;
    }
    return O_RDONLY;
}

// One call moves at most INT_MAX bytes.
unsigned Chunk(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<unsigned>(size); }

}  // namespace

// Nobody hears of a failed close here. A caller that needs to know calls Close first, which leaves
// -1 behind.
PlainFile::~PlainFile() {
    if (fd_ >= 0) ::_close(fd_);
}

// Takes over the descriptor and leaves -1 in other, so one object closes it. Without the self
// check, a self-move would close the descriptor and then keep its dead number.
PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::_close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        written_ = other.written_;
    }
    return *this;
}

// May give fewer bytes than asked, 0 at the end of the file, or -1 with errno set.
std::int64_t PlainFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        const int n = ::_read(fd_, buffer, Chunk(size));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Repeats Read until size bytes are in or nothing more comes: asked for 10 with 6 left, it gets 6,
// then 0, and returns 6. An error after the first bytes also ends in the short count; -1 means
// that nothing was read.
std::int64_t PlainFile::ReadFull(void* buffer, std::size_t size) {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t n = Read(p + done, size - done);
        if (n < 0 && done == 0) return -1;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// written_ starts at 0 on each call and grows with every accepted piece, so after false it tells
// how much of this call's data went out.
bool PlainFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    written_ = 0;
    while (written_ < size) {
        const int n = ::_write(fd_, p + written_, Chunk(size - written_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that takes nothing sets no error of its own and would keep this loop turning
        // forever, so it counts as an I/O error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written_ += static_cast<std::size_t>(n);
    }
    return true;
}

// The result counts from the start of the file whatever the base, so an offset of 0 from Here
// tells the current position.
std::int64_t PlainFile::Seek(std::int64_t offset, From from) {
    const int whence = from == From::Start ? SEEK_SET : from == From::Here ? SEEK_CUR : SEEK_END;
    const auto r = ::_lseeki64(fd_, offset, whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

bool PlainFile::Resize(std::int64_t size) { return ::ftruncate64(fd_, size) == 0; }

std::optional<std::int64_t> PlainFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

// fd_ is -1 before the result is known, so neither a second Close nor the destructor closes the
// number again, even after a failure. Closing with nothing open counts as success.
int PlainFile::Close() {
    if (fd_ < 0) return 0;
    return ::_close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
}

OpenedPlainFile OpenPlainFile(const std::string& path, OpenMode mode, bool regularOnly) {
    OpenedPlainFile out;
    struct stat st {};
    // Looked at before opening, since the open itself could already act on a device or pipe. A
    // failed stat is no refusal: the file may be about to be created, and otherwise _open gives
    // the error.
    if (regularOnly && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        out.Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        out.RefusedKind = KindOfMode(st.st_mode);
        return out;
    }
    const int fd = ::_open(path.c_str(), FlagsOf(mode) | Binary, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        out.Error = errno;
        return out;
    }
    // Asked of the descriptor this time: what sits at the path may have changed since the first
    // look.
    if (regularOnly && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::_close(fd);
        out.Error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        out.RefusedKind = KindOfMode(st.st_mode);
        return out;
    }
    out.File = PlainFile(fd);
    return out;
}

Facts FactsOf(const std::string& path, bool /*followLinks*/) {
    struct stat st {};
    Facts facts;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        facts.Error = path.empty() ? ENOENT : errno;
        return facts;
    }
    facts.Present = true;
    facts.Kind = KindOfMode(st.st_mode);
    facts.Size = st.st_size;
    // Whole seconds scaled up, 5 s giving 5000000000, so two changes within one second look the
    // same.
    facts.ModifiedNs = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
    // The runtime's st_ctime is the time of creation, not of the last change, so the modification
    // time is used for both.
    facts.ChangedNs = facts.ModifiedNs;
    facts.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    facts.Links = st.st_nlink;
    facts.Permissions = (st.st_mode & _S_IWRITE) != 0 ? 0666 : 0444;
    return facts;
}

FolderListing ListFolder(const std::string& folder, bool hidden) {
    FolderListing listing;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        listing.Error = errno;
        return listing;
    }
    const char last = folder.empty() ? '\0' : folder.back();
    // "C:/pics" becomes "C:/pics/", while "C:/" stays as it is. An empty folder gets no slash,
    // which would point the names at the drive's root.
    const std::string base = last == '\0' || last == '/' || last == '\\' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // Hidden goes by the leading dot alone; the system's hidden attribute is not asked.
        if (name.empty() || name == "." || name == ".." || (!hidden && name[0] == '.')) continue;
        struct stat st {};
        // A name the code page cannot hold cannot be looked at either.
        if (::stat((base + name).c_str(), &st) != 0) continue;
        FolderEntry out;
        out.Name = std::move(name);
        out.Kind = KindOfMode(st.st_mode);
        out.Identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        listing.Entries.push_back(std::move(out));
    }
    ::closedir(dir);
    return listing;
}

WholeFile ReadWholeFile(const std::string& path, std::size_t streamLimit) {
    WholeFile out;
    const int fd = ::_open(path.c_str(), O_RDONLY | Binary);
    if (fd < 0) {
        out.Error = errno;
        return out;
    }
    // From here file owns fd, so each return below closes it.
    PlainFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        out.Error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        return out;
    }
    const bool regular = S_ISREG(st.st_mode);
    // Only a regular file has a length worth passing on; a pipe or device gets 0.
    ReadRest(file, regular, regular ? static_cast<std::int64_t>(st.st_size) : 0, streamLimit, out);
    return out;
}

// The runtime's rename replaces nothing; the system's move does.
int RenameFile(const std::string& from, const std::string& to) {
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
    // Every failure but a missing name or folder becomes EACCES, a target held open by another
    // program included.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
}

int RemoveFile(const std::string& path) { return ::_unlink(path.c_str()) == 0 ? 0 : errno; }

int ChangeCurrentFolder(const std::string& folder) { return ::_chdir(folder.c_str()) == 0 ? 0 : errno; }

// No handle on a folder to return to here: its full name.
CurrentFolderScope::CurrentFolderScope(const std::string& folder) {
    // Taken before the _chdir below, after which "." would mean the new folder. If the name cannot
    // be had, the change is still made, but there is no way back.
    try {
        savedPath_ = FullPathOf(".");
    } catch (const EInOutError&) {
        savedPath_.clear();
    }
    if (::_chdir(folder.c_str()) != 0) {
        error_ = errno;
        savedPath_.clear();
        return;
    }
    // Just a flag here, not a descriptor: 0 lets the destructor go back to savedPath_, -1 makes it
    // stay.
    saved_ = savedPath_.empty() ? -1 : 0;
}

// The current folder belongs to the whole process, so nested scopes must end innermost first. A
// failed return can only be told through report_.
CurrentFolderScope::~CurrentFolderScope() {
    if (saved_ < 0) return;
    if (::_chdir(savedPath_.c_str()) != 0 && report_ != nullptr) report_(errno);
}

bool MayWriteInto(const std::string& folder, int& error) {
    // The runtime knows no right to enter a folder: writing it is all.
    if (::_access(folder.c_str(), 2) == 0) return true;
    // Set on refusal only; after true, error still holds what the caller had in it.
    error = errno;
    return false;
}

bool OutputIsTerminal() { return ::_isatty(1) != 0; }

// Maps nothing and does not look at the path, so even a missing file leaves no error here.
FileMapping::FileMapping(const std::string& /*path*/) {}

FileMapping::~FileMapping() = default;

bool FileMapping::Cut() const { return false; }

}  // namespace quarnet::files

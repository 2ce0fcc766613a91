// Files as the file system sees them: identities, and files put in place
// whole.
//
// Two names are the same file when they reach the same identity (device and
// node on POSIX, volume and file index on Windows), whatever links, "..",
// or letter case lie between them. A ReplacingFile is written under a
// temporary name beside its target and takes the target's name only when it
// is complete, so a failure never leaves a file cut short under that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace quarnet::files {

struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Node = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what path names, links followed; nullopt when nothing is
// there (or it cannot be reached).
std::optional<FileIdentity> IdentityOf(const std::string& path);

// True when path names an existing folder (links followed).
bool IsFolder(const std::string& path);

// True when an entry of that name exists, a link counting as itself (even
// one that leads nowhere).
bool Exists(const std::string& path);

// Size in bytes of the file path names (links followed); nullopt when there
// is none or it is a folder.
std::optional<std::int64_t> SizeOf(const std::string& path);

// The outcome of making a folder: made, there already, or the system's
// error number.
struct MakeFolderResult {
    bool Created = false;
    bool AlreadyExists = false;
    int Error = 0;
};
MakeFolderResult MakeFolder(const std::string& path);

// path made absolute against the current directory (unchanged when it is
// absolute already); raises EInOutError when the current directory cannot
// be read.
std::string FullPathOf(const std::string& path);

// The local calendar time of t.
std::tm LocalTimeOf(std::time_t t);

// True for a character that separates the parts of a path here ("/"; on
// Windows "\" too).
bool IsSeparator(char c);

// A new file that replaces target when committed. A target that is a link,
// a device or a pipe is written into in place instead. A file that cannot
// be created (the temporary one, or the target's name at the commit)
// raises EFCreateError with the system's reason; a failed write, or a
// close that reports one, raises EInOutError. A file not committed is
// removed.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void Write(const void* data, std::size_t size);
    // Flushes, closes and renames the file onto target.
    void Commit();

    const std::string& Target() const { return target_; }

private:
    void Discard() noexcept;

    std::string target_;
    std::string temporary_;
    std::intptr_t handle_ = -1;
};

// An advisory lock that only one process holds on a file at a time (the
// file is created when missing), held for the object's life. When another
// process holds it, HeldElsewhere() is true and Error() the system's
// number; a file that cannot be opened gives neither (its own open will
// say why).
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool HeldElsewhere() const { return heldElsewhere_; }
    int Error() const { return error_; }

private:
    std::intptr_t handle_ = -1;
    bool heldElsewhere_ = false;
    int error_ = 0;
};

// Writes size bytes as the whole new content of target (through a
// ReplacingFile).
void ReplaceFileContent(const std::string& target, const void* data, std::size_t size);

}  // namespace quarnet::files

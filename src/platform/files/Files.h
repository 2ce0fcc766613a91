// Files as the file system sees them: identities, files read only when
// they are regular files, and files put in place whole.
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
#include <utility>

#include "platform/Exceptions.h"
#include "platform/files/PlainFile.h"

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

// What a message says about a failed file call: the system's own words for
// the POSIX error (strerror; on Windows the system's message for the
// matching Windows error, FormatMessage), and a path with the system's own
// separators (backslashes on Windows).
std::string ErrorText(int error);
std::string ShownPath(std::string path);

// True when path names an existing folder (links followed).
bool IsFolder(const std::string& path);

// True when path is a file its owner may not write (POSIX: no owner write
// bit, whoever runs; Windows: the read-only attribute), links followed.
bool IsReadOnly(const std::string& path);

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

// What an entry is, a link counting as itself.
enum class EntryKind { Missing, Regular, Folder, Link, Pipe, Device, Other };
EntryKind KindOf(const std::string& path);
// KindOf(path) == EntryKind::Link, asked more cheaply (Windows: by the
// attributes alone, where KindOf opens a plain file to tell its type).
bool IsLink(const std::string& path);

// True when path, every link followed, lies inside folder (a full path) or
// is folder itself. A link that leads nowhere counts where its text points.
// False when path cannot be placed at all.
bool StaysInside(const std::string& path, const std::string& folder);

// While one lives, folder (a run's picture folder, which the run reads and
// writes in throughout; by default the current directory) is taken to stay
// where it is: checks of where a file lies ask the system once where that
// folder leads, not at every file. Windows keeps a process's current directory
// from being moved or removed; on POSIX the checks cost no more than a
// path walk and nothing is remembered. One at a time per process; a
// nested one takes over until it ends.
class SteadyCurrentFolder {
public:
    SteadyCurrentFolder();
    explicit SteadyCurrentFolder(const std::string& folder);
    // NOLINTNEXTLINE(performance-trivially-destructible): empty on POSIX only, the Windows one lets go
    ~SteadyCurrentFolder();
    SteadyCurrentFolder(const SteadyCurrentFolder&) = delete;
    SteadyCurrentFolder& operator=(const SteadyCurrentFolder&) = delete;
};

// A file that cannot be created or replaced, with the name and the reason
// apart (the message holds both), for programs that name them in their own
// words.
class EFileCreateError : public EFCreateError {
public:
    EFileCreateError(std::string file, std::string reason, int error)
        : EFCreateError("Cannot create file \"" + file + "\". " + reason),
          File(std::move(file)),
          Reason(std::move(reason)),
          Error(error) {}
    std::string File;
    std::string Reason;
    int Error;  // the system's number (errno), or EINVAL for a refusal of the layer's own
};

// What a ReplacingFile may do at its target's name.
struct ReplaceRules {
    // Non-empty: the folder (a full path) the file must lie in. A target
    // whose folder lies outside it, or a link at the target that leads out
    // of it, is refused; a link that stays inside is replaced itself.
    std::string Within;
    // A link at the target is followed and the file it leads to is replaced
    // (a settings file the user keeps elsewhere). Otherwise a link is never
    // written through.
    bool FollowLink = false;
    // The new file keeps the permission bits of the file it replaces
    // instead of those a new file gets under the umask.
    bool KeepMode = false;
    // When 0 or more: permission bits the new file never grants to group or
    // others beyond these (a copy is no more open than its source).
    int NoMoreOpenThan = -1;
    // The name messages give the target (empty: as given), when it is
    // reached by a path the user does not know it by.
    std::string Shown;
};

// A new file that replaces target when committed: written beside it where
// no listing shows it (POSIX: a file without a name, O_TMPFILE, where the
// file system has them; otherwise under a hidden temporary name
// ".quarnet-PID-N.part") and given the target's name whole (linked there
// when the name is free, otherwise linked or written under the temporary
// name and renamed onto it), so nothing is ever written into what already
// sits at the name. A target
// that is a folder, a pipe, a device, a link leaving the Within folder, or
// (POSIX) a file of another user is refused with EFileCreateError naming it
// and the reason. A file that cannot be created (the temporary one, or the
// target's name at the commit) raises EFileCreateError with the system's
// reason; a failed write, or a close that reports one, raises EInOutError.
// Messages name the target by rules.Shown where it is set.
// A file not committed is removed.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string target, const ReplaceRules& rules = {});
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void Write(const void* data, std::size_t size);
    // Flushes, closes and renames the file onto target.
    void Commit();

    // The name given; Replaced() is the one the commit renames onto (they
    // differ when a link was followed).
    const std::string& Target() const { return target_; }
    const std::string& Replaced() const { return replaced_; }

private:
    void Discard() noexcept;
    // POSIX: the file is made without a name where the system can
    // (O_TMPFILE) and linked at the commit.
    bool CommitUnnamed();
    bool CopyToNamedTemporary();
    void RenameOntoTarget();
    bool unnamed_ = false;

    std::string target_;
    std::string shown_;
    std::string replaced_;
    std::string temporary_;  // its name in folder_
    std::intptr_t handle_ = -1;
    // The target's folder, opened once; every name is made in it.
    std::intptr_t folder_ = -1;
    // Windows: folder_ belongs to the run's steady folder, which closes it.
    bool folderKept_ = false;
    void CloseFolder() noexcept;
};

// False: ReplacingFile always starts with a named temporary file, as on a
// file system without unnamed files (for tests of that road). Windows has
// only the named road.
void UseUnnamedFiles(bool use);

// Why target could not be replaced under rules, or empty when it can (the
// checks ReplacingFile makes first, for a refusal before anything is
// written).
std::string WhyNotReplaceable(const std::string& target, const ReplaceRules& rules = {});

// A regular file opened for reading, never waiting: a pipe, a device or a
// folder at the name is refused, and with within set, a link leading out of
// that folder too. File is open, or not with Reason saying why (the
// system's text, or the layer's own).
struct OpenedFile {
    PlainFile File;
    int Error = 0;
    std::string Reason;
};
OpenedFile OpenRegularFile(const std::string& path, const std::string& within = {});

// Removes the temporary files (".quarnet-PID-N.part") that runs which are
// gone left in folder: only regular files of this user whose process no
// longer exists. Returns how many were removed.
int RemoveStaleParts(const std::string& folder);

// An advisory lock that only one process holds on a file at a time, held
// for the object's life. Only an existing regular file is locked (a link,
// a pipe or a missing file gives no lock, and nothing is created). When another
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
void ReplaceFileContent(const std::string& target, const void* data, std::size_t size, const ReplaceRules& rules = {});

}  // namespace quarnet::files

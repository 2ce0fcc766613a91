// Reading and writing files, listing folders and the current folder, as
// whole tasks: the layers above never call the system for them.
//
// Every file is opened in binary mode and is not inherited by programs the
// process starts. Errors are the C library's numbers (errno); ErrorText
// (Files.h) words them as the system does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/files/PlainFile.h"

namespace quarnet::files {

// How a file is opened.
enum class OpenMode {
    Read,             // an existing file, links followed
    ReadNoLink,       // an existing file; a link at the name is refused (ELOOP)
    Write,            // an existing file, for writing
    ReadWrite,        // an existing file, for both
    Create,           // created or emptied, for writing
    CreateReadWrite,  // created or emptied, for both
    Append,           // an existing file, written at its end
};

// Opens path. With regularOnly, what is no regular file at the name is
// refused unopened (a pipe or device would block or never end), and
// refusedKind, when given, says what it was (Missing when the refusal was
// the system's own error).
struct OpenedPlainFile {
    PlainFile File;
    int Error = 0;
    EntryKind RefusedKind = EntryKind::Missing;
};
OpenedPlainFile OpenPlainFile(const std::string& path, OpenMode mode, bool regularOnly = false);

// What the file system says of one entry.
struct Facts {
    bool Present = false;
    int Error = 0;  // the system's number when nothing could be looked at
    EntryKind Kind = EntryKind::Missing;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;  // since 1970, in nanoseconds
    std::int64_t ChangedNs = 0;   // the entry's own change (POSIX ctime; Windows: as modified)
    FileIdentity Identity;
    std::uint64_t Links = 0;
    int Permissions = 0;  // the POSIX mode bits (0777); on Windows 0666, or 0444 when read-only
};
// followLinks: a link is followed to what it leads to; otherwise it is
// described itself.
Facts FactsOf(const std::string& path, bool followLinks = true);

// One entry of a folder listing: its name, and what it is with links
// followed (Missing for a link leading nowhere).
struct FolderEntry {
    std::string Name;
    EntryKind Kind = EntryKind::Missing;
    bool IsLink = false;
    FileIdentity Identity;
};
// The entries of folder, without "." and ".." and, unless hidden is set,
// without names that begin with '.'; in the order the system gives. Error
// is the system's number when the folder cannot be listed.
struct FolderListing {
    std::vector<FolderEntry> Entries;
    int Error = 0;
};
FolderListing ListFolder(const std::string& folder, bool hidden = false);

// The whole content of path: a regular file (its size only a hint, as it
// may change while read), or a pipe, terminal or device read to its end but
// no further than streamLimit bytes (then TooLong is set). Error is the
// system's number (EISDIR for a folder).
struct WholeFile {
    std::vector<std::uint8_t> Bytes;
    int Error = 0;
    bool TooLong = false;
};
WholeFile ReadWholeFile(const std::string& path, std::size_t streamLimit);
// The rest of an open file into out.Bytes, as ReadWholeFile reads it:
// size, of a regular file, is the first guess, not a bound.
void ReadRest(PlainFile& file, bool regular, std::int64_t size, std::size_t streamLimit, WholeFile& out);

// A file given another name, replacing what a file had it (0 or the
// system's error number), and a file removed (a link itself, never what it
// leads to).
int RenameFile(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);

// The current directory: where the process is, and a move elsewhere (0 or
// the system's error number).
int ChangeCurrentFolder(const std::string& folder);

// The current directory made folder for the object's life, then the one
// that was current before (by its identity, not its name, where the system
// allows). Error() is the system's number when folder could not be entered.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder);
    ~CurrentFolderScope();
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

    int Error() const { return error_; }
    // The error of the return at the end, when the caller wants to say so.
    using ReturnFailed = void (*)(int error);
    void OnReturnFailed(ReturnFailed report) { report_ = report; }

private:
    std::intptr_t saved_ = -1;
    std::string savedPath_;
    int error_ = 0;
    ReturnFailed report_ = nullptr;
};

// True when the process may write into folder and enter it (the access
// check of the real user, as the system makes it); otherwise false with
// error set.
bool MayWriteInto(const std::string& folder, int& error);

// True when the standard output goes to a terminal.
bool OutputIsTerminal();

// A regular file's bytes mapped read-only into memory. Not mapped when the
// file is empty or no regular file, when the system cannot map it or (on
// Windows) ever: the caller reads it instead. A file that is cut short
// while mapped does not end the process: the lost pages read as zeros and
// Cut() says so.
class FileMapping {
public:
    explicit FileMapping(const std::string& path);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    bool Mapped() const { return data_ != nullptr; }
    // An empty regular file: nothing to map and nothing to read.
    bool Empty() const { return empty_; }
    // The system's number when the file could not be opened at all.
    int OpenError() const { return openError_; }
    const std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Cut() const;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool empty_ = false;
    int openError_ = 0;
    int slot_ = -1;
};

}  // namespace quarnet::files

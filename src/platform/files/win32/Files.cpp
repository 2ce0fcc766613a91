/*
 * Answers questions about paths and puts new file content in place with Win32 calls, matching the
 * POSIX implementation's interface. Lookups report failure as false or nullopt; writing raises
 * exceptions with the system's message text. A ReplacingFile creates a temporary file in its
 * constructor, Write fills it, and a single Commit closes it and moves it onto the target, while
 * destruction without Commit deletes it. FileLock holds a byte-range lock together with its handle
 * and gives up both in its destructor. In both classes a handle_ of -1 means there is nothing to
 * release.
 */
#include "platform/files/Files.h"

#include <windows.h>

#include <atomic>

#include "platform/Exceptions.h"

// Names are 8-bit text in the system's ANSI code page, as the module gets
// them: every call here is an A function.
namespace quarnet::files {
namespace {

std::atomic<unsigned> temporaryCounter{0};

bool IsSeparatorChar(char c) { return c == '/' || c == '\\'; }

// Short, so a target whose name is as long as the system allows still
// gets one.
std::string TemporaryNameFor(const std::string& target) {
    std::size_t slash = std::string::npos;
    // Both separators count, so the last of either kind wins: in "C:\pics/a.bmp" that is index 7,
    // and the folder becomes "C:\pics/". The temporary file must share the target's folder, so
    // that the final move stays on one volume.
    for (std::size_t i = 0; i < target.size(); ++i)
        if (IsSeparatorChar(target[i])) slash = i;
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return folder + ".quarnet-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(temporaryCounter.fetch_add(1)) + ".part";
}

std::string SystemMessage(DWORD error) {
    char text[512] = {};
    // IGNORE_INSERTS is needed because some system messages contain placeholders such as %1 and no
    // arguments are passed for them. On failure n is 0 and the number itself is reported below.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                     text, sizeof text, nullptr);
    std::string message(text, n);
    // System messages usually end in a full stop and a line break, which would break up the
    // sentences they are put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(error) : message;
}

[[noreturn]] void FailIO(const char* what, const std::string& name, DWORD error) {
    throw EInOutError(std::string(what) + " " + name + ": " + SystemMessage(error), static_cast<int>(error));
}

HANDLE AsHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

bool IsSeparator(char c) { return IsSeparatorChar(c); }

bool Exists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::int64_t> SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The high half is
    // widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

MakeFolderResult MakeFolder(const std::string& path) {
    MakeFolderResult result;
    if (::CreateDirectoryA(path.c_str(), nullptr)) {
        result.Created = true;
        return result;
    }
    result.Error = static_cast<int>(::GetLastError());
    // Windows gives this error for an existing file of that name too, so AlreadyExists does not
    // prove that a folder is there.
    result.AlreadyExists = result.Error == ERROR_ALREADY_EXISTS;
    return result;
}

std::string FullPathOf(const std::string& path) {
    char buffer[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed. A value of sizeof buffer or more therefore means buffer holds no usable path.
    if (n == 0 || n >= sizeof buffer) FailIO("Cannot expand", path, ::GetLastError());
    return std::string(buffer, n);
}

std::tm LocalTimeOf(std::time_t t) {
    std::tm local{};
    ::localtime_s(&local, &t);
    return local;
}

// The file has to be opened to read its identity. FILE_FLAG_BACKUP_SEMANTICS is what lets
// CreateFile open a folder, and leaving out the reparse point flag makes it follow links.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // No access asked, every share granted: any file or folder can be
    // looked at, even one another program holds open.
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    if (!ok) return std::nullopt;
    // The volume serial number plays the part of the device and the 64-bit file index that of the
    // node, so two paths to one file compare equal.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool IsFolder(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first or a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {
    // A link (reparse point) is written into as it is, as on other systems.
    const DWORD attributes = ::GetFileAttributesA(target_.c_str());
    const bool inPlace = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!inPlace) temporary_ = TemporaryNameFor(target_);
    // Share mode 0 keeps others from opening the file while it is being written. CREATE_NEW fails
    // when the temporary name is taken, whereas CREATE_ALWAYS empties an in-place target at once.
    const HANDLE file = ::CreateFileA(inPlace ? target_.c_str() : temporary_.c_str(), GENERIC_WRITE, 0, nullptr,
                                      inPlace ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read before anything else runs, since later system calls may overwrite the thread's last
        // error.
        const DWORD error = ::GetLastError();
        throw EFCreateError("Cannot create file \"" + target_ + "\". " + SystemMessage(error));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() noexcept {
    if (handle_ == -1) return;
    ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
    // The delete has to follow the close: the handle was opened without delete sharing, so Windows
    // would refuse it earlier. An in-place target has no temporary name and is left as far as it
    // was written.
    if (!temporary_.empty()) ::DeleteFileA(temporary_.c_str());
}

void ReplacingFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile counts in 32 bits, so large data goes out in pieces of at most 1 GiB:
        // 0x60000000 bytes are written as 0x40000000 and then 0x20000000.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        // A successful call that wrote nothing counts as a failure too, because the loop would
        // otherwise never end.
        if (!::WriteFile(AsHandle(handle_), p, chunk, &written, nullptr) || written == 0)
            FailIO("Cannot write", target_, ::GetLastError());
        p += written;
        size -= written;
    }
}

void ReplacingFile::Commit() {
    const HANDLE file = AsHandle(handle_);
    // Given up before the close, so the destructor cannot close the handle a second time if an
    // exception follows.
    handle_ = -1;
    if (!::CloseHandle(file)) {
        const DWORD error = ::GetLastError();
        if (!temporary_.empty()) ::DeleteFileA(temporary_.c_str());
        FailIO("Cannot write", target_, error);
    }
    if (temporary_.empty()) return;
    // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the target already exists.
    if (!::MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileA(temporary_.c_str());
        throw EFCreateError("Cannot create file \"" + target_ + "\". " + SystemMessage(error));
    }
}

// One byte far past any end of file is locked: a range lock is enforced on
// every handle, and the page's own writes must not meet it.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

FileLock::FileLock(const std::string& path) {
    // OPEN_ALWAYS creates a missing file and keeps the content of an existing one. Full sharing
    // lets others still open the file; only the lock below keeps a second holder out.
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED where{};
    where.OffsetHigh = LockOffsetHigh;
    // The range is one byte at offset 0x7FFFFFFF00000000, which may lie beyond the end of the
    // file. LOCKFILE_FAIL_IMMEDIATELY returns an error instead of waiting for the holder.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        handle_ = reinterpret_cast<std::intptr_t>(file);
        return;
    }
    error_ = static_cast<int>(::GetLastError());
    ::CloseHandle(file);
    // Any other error leaves this false, with error_ still telling what went wrong.
    heldElsewhere_ = error_ == ERROR_LOCK_VIOLATION;
}

FileLock::~FileLock() {
    if (handle_ == -1) return;
    // Unlocking must name exactly the range that was locked, so the same offset and length are
    // used again.
    OVERLAPPED where{};
    where.OffsetHigh = LockOffsetHigh;
    ::UnlockFileEx(AsHandle(handle_), 0, 1, 0, &where);
    ::CloseHandle(AsHandle(handle_));
}

void ReplaceFileContent(const std::string& target, const void* data, std::size_t size) {
    // An exception from Write leaves through this object's destructor, which deletes the temporary
    // file before an ordinary target has been touched.
    ReplacingFile file(target);
    file.Write(data, size);
    file.Commit();
}

}  // namespace quarnet::files

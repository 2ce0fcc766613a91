#include "platform/files/Files.h"

#include <windows.h>
#include <winternl.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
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

std::string Shown(std::string path) { return ShownPath(std::move(path)); }

[[noreturn]] void FailIO(const char* what, const std::string& name, DWORD error) {
    throw EInOutError(std::string(what) + " " + Shown(name) + ": " + SystemMessage(error), static_cast<int>(error));
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        default: return EACCES;
    }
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

namespace {
std::wstring PlaceOfHandle(HANDLE file);

// The file's number on its volume (its internal information), which the
// system keeps with the file: the by-handle information would ask for the
// volume's serial number too, a round trip to Wine's mount manager at
// every call.
std::optional<std::uint64_t> FileNumberOf(HANDLE file) {
    struct Status {
        LONG Value;
        ULONG_PTR Information;
    };
    using Call = LONG(WINAPI*)(HANDLE, Status*, void*, ULONG, int);
    static const auto query = reinterpret_cast<Call>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    constexpr int InternalInformation = 6;
    if (query == nullptr) return std::nullopt;
    Status status{};
    LARGE_INTEGER number{};
    if (query(file, &status, &number, sizeof number, InternalInformation) < 0) return std::nullopt;
    return static_cast<std::uint64_t>(number.QuadPart);
}

// Drive letters count as volumes of their own, apart from every 32-bit
// serial number.
constexpr std::uint64_t DriveVolume = std::uint64_t{1} << 32;
}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // No access asked, every share granted: any file or folder can be
    // looked at, even one another program holds open.
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity;
    // The volume by the drive its final path names: each volume has one
    // such name, whichever way it is reached (a link, a substituted drive),
    // and the system keeps no two files of a volume under one number. (A
    // volume mounted in a folder of a drive shares its letter: two of their
    // files may then count as one, which refuses a write, never allows
    // one.) A path on a share, or none, takes the volume's serial number.
    const std::wstring place = PlaceOfHandle(file);
    const bool onDrive = place.size() >= 3 && place[1] == L':' && place[2] == L'\\' &&
                         ((place[0] >= L'A' && place[0] <= L'Z') || (place[0] >= L'a' && place[0] <= L'z'));
    if (const auto number = onDrive ? FileNumberOf(file) : std::nullopt) {
        const wchar_t drive = place[0] >= L'a' ? static_cast<wchar_t>(place[0] - L'a' + L'A') : place[0];
        identity = FileIdentity{DriveVolume | static_cast<std::uint64_t>(drive), *number};
    } else {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(file, &info))
            identity = FileIdentity{info.dwVolumeSerialNumber,
                                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    ::CloseHandle(file);
    return identity;
}

bool IsReadOnly(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool IsFolder(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first or a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (IsSeparatorChar(path[i])) slash = i;
    if (slash == std::string::npos) return ".";
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string FullOf(const std::string& path) {
    char buffer[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

// The Vista calls, looked up so the library still loads where they are
// missing.
using FinalPathCall = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
using InformationCall = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

FARPROC Kernel32Call(const char* name) { return ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name); }

FinalPathCall FinalPathCallOf() {
    static const auto call =
        reinterpret_cast<FinalPathCall>(reinterpret_cast<void*>(Kernel32Call("GetFinalPathNameByHandleA")));
    return call;
}

// The name the system ends at for an open handle, every link followed;
// empty when it cannot say.
std::string FinalPathOfHandle(HANDLE file) {
    const FinalPathCall finalPath = FinalPathCallOf();
    if (finalPath == nullptr) return {};
    char buffer[MAX_PATH * 4];
    const DWORD n = finalPath(file, buffer, sizeof buffer, 0);
    if (n == 0 || n >= sizeof buffer) return {};
    std::string out(buffer, n);
    if (out.rfind("\\\\?\\UNC\\", 0) == 0) return "\\" + out.substr(7);
    if (out.rfind("\\\\?\\", 0) == 0) return out.substr(4);
    return out;
}

// The name the system ends at once every link is followed; the full path
// by its text where the system has no such call.
std::string FinalPathOf(const std::string& path) {
    if (FinalPathCallOf() == nullptr) return FullOf(path);
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string out = FinalPathOfHandle(file);
    ::CloseHandle(file);
    return out;
}

// Where an open handle lies, every link followed, in the system's UTF-16:
// no conversion to the ANSI code page can make two places look alike, and
// the wide call asks the system once where the ANSI one asks twice. Empty
// when the system cannot say.
std::wstring PlaceOfHandle(HANDLE file) {
    using Call = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
    static const auto call = reinterpret_cast<Call>(reinterpret_cast<void*>(Kernel32Call("GetFinalPathNameByHandleW")));
    if (call == nullptr) return {};
    std::wstring out(MAX_PATH * 2, L'\0');
    DWORD n = call(file, out.data(), static_cast<DWORD>(out.size()), 0);
    if (n >= out.size()) {
        out.assign(n + 1, L'\0');
        n = call(file, out.data(), static_cast<DWORD>(out.size()), 0);
        if (n >= out.size()) return {};
    }
    out.resize(n);
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + out.substr(7);
    if (out.rfind(L"\\\\?\\", 0) == 0) return out.substr(4);
    return out;
}

std::wstring Widened(const std::string& text) {
    if (text.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Where path leads, every link followed (its full path by its text where
// the system has no such call); empty when nothing is there.
std::wstring PlaceOf(const std::string& path) {
    if (FinalPathCallOf() == nullptr) return Widened(FullOf(path));
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::wstring out = PlaceOfHandle(file);
    ::CloseHandle(file);
    return out;
}

// The folders held steady (SteadyCurrentFolder), innermost last: their
// full paths as the run names them and where they lead.
// A folder that replacing files were made in, opened and checked once
// while a steady folder lives and kept for the next file made in it.
struct MadeInFolder {
    std::string Folder;  // as the target's path names it
    std::string Within;  // the rule it was checked against
    HANDLE Held = INVALID_HANDLE_VALUE;
};
struct SteadyPlace {
    std::string Folder;
    std::wstring Place;
    HANDLE Held = INVALID_HANDLE_VALUE;  // open without delete sharing: not moved while held
    std::vector<MadeInFolder> MadeIn;
};
std::mutex steadyLock;
std::vector<SteadyPlace> steadyPlaces;
std::vector<SteadyPlace>& SteadyPlaces() { return steadyPlaces; }

// Where folder leads: remembered while it is the folder held steady.
std::wstring FolderPlaceOf(const std::string& folder) {
    {
        const std::lock_guard<std::mutex> held(steadyLock);
        const std::vector<SteadyPlace>& places = SteadyPlaces();
        if (!places.empty() && !places.back().Place.empty() && places.back().Folder == folder)
            return places.back().Place;
    }
    return PlaceOf(folder);
}

// True when an open file is a folder. The standard information is the
// file's own; the by-handle information would also ask for the volume's
// serial number, which costs Wine a round trip to its mount manager.
bool IsFolderHandle(HANDLE file) {
    static const auto information =
        reinterpret_cast<InformationCall>(reinterpret_cast<void*>(Kernel32Call("GetFileInformationByHandleEx")));
    if (information != nullptr) {
        FILE_STANDARD_INFO standard{};
        if (information(file, FileStandardInfo, &standard, sizeof standard)) return standard.Directory != FALSE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    return !::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsWideSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool SameText(wchar_t a, wchar_t b) {
    const auto lower = [](wchar_t c) { return c < 128 ? static_cast<wchar_t>(LowerAscii(static_cast<char>(c))) : c; };
    return lower(a) == lower(b) || (IsWideSeparator(a) && IsWideSeparator(b));
}

bool Under(const std::wstring& path, const std::wstring& folder) {
    std::wstring base = folder;
    while (!base.empty() && IsWideSeparator(base.back())) base.pop_back();
    if (path.size() < base.size()) return false;
    for (std::size_t i = 0; i < base.size(); ++i)
        if (!SameText(path[i], base[i])) return false;
    return path.size() == base.size() || IsWideSeparator(path[base.size()]);
}

EntryKind KindOfHandle(HANDLE file) {
    switch (::GetFileType(file)) {
        case FILE_TYPE_DISK: return EntryKind::Regular;
        case FILE_TYPE_PIPE: return EntryKind::Pipe;
        case FILE_TYPE_CHAR: return EntryKind::Device;
        default: return EntryKind::Other;
    }
}

std::string KindReason(EntryKind kind) {
    switch (kind) {
        case EntryKind::Folder: return "Is a directory";
        case EntryKind::Pipe: return "is a pipe";
        case EntryKind::Device: return "is a device";
        case EntryKind::Link: return "is a symbolic link";
        default: return "is not a regular file";
    }
}

constexpr const char* LeavesFolder = "is a link leading out of the folder";
constexpr const char* OutsideFolder = "lies outside the folder";

}  // namespace

bool IsLink(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

EntryKind KindOf(const std::string& path) {
    if (path.empty()) return EntryKind::Missing;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A device name ("NUL") has no attributes but opens.
        const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return EntryKind::Missing;
        const EntryKind kind = KindOfHandle(file);
        ::CloseHandle(file);
        return kind == EntryKind::Regular ? EntryKind::Other : kind;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
    const HANDLE file = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return EntryKind::Other;
    const EntryKind kind = KindOfHandle(file);
    ::CloseHandle(file);
    return kind;
}

bool StaysInside(const std::string& path, const std::string& folder) {
    const std::wstring base = FolderPlaceOf(folder);
    if (base.empty()) return false;
    std::wstring where = PlaceOf(path);
    if (where.empty()) {
        // Not there (yet): its folder, then its name. A link that leads
        // nowhere cannot be placed.
        if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
        const std::wstring parent = FolderPlaceOf(FolderOf(path));
        if (parent.empty()) return false;
        const std::string full = FullOf(path);
        std::size_t slash = std::string::npos;
        for (std::size_t i = 0; i < full.size(); ++i)
            if (IsSeparatorChar(full[i])) slash = i;
        const std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
        if (leaf == "..") return false;
        where = parent + L"\\" + Widened(leaf);
    }
    return Under(where, base);
}

SteadyCurrentFolder::SteadyCurrentFolder() : SteadyCurrentFolder(".") {}

SteadyCurrentFolder::SteadyCurrentFolder(const std::string& folder) {
    SteadyPlace steady;
    steady.Folder = FullOf(folder);
    // Held open (traversing, no delete sharing), so it stays where it is
    // even should the current directory move on meanwhile.
    if (!steady.Folder.empty() && FinalPathCallOf() != nullptr)
        steady.Held =
            ::CreateFileA(steady.Folder.c_str(), FILE_TRAVERSE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (steady.Held != INVALID_HANDLE_VALUE) steady.Place = PlaceOfHandle(steady.Held);
    const std::lock_guard<std::mutex> held(steadyLock);
    SteadyPlaces().push_back(std::move(steady));
}

SteadyCurrentFolder::~SteadyCurrentFolder() {
    const std::lock_guard<std::mutex> held(steadyLock);
    if (SteadyPlaces().empty()) return;
    if (SteadyPlaces().back().Held != INVALID_HANDLE_VALUE) ::CloseHandle(SteadyPlaces().back().Held);
    for (const MadeInFolder& folder : SteadyPlaces().back().MadeIn) ::CloseHandle(folder.Held);
    SteadyPlaces().pop_back();
}

void UseUnnamedFiles(bool) {}

namespace {

constexpr const char* LinkNotFollowed = "is a link that cannot be followed";

// Why what sits at name (the target, its link followed where the rules
// say so) cannot be replaced; its folder is checked apart.
std::string WhyNotReplacedAt(const std::string& name, const ReplaceRules& rules) {
    const EntryKind kind = KindOf(name);
    if (kind == EntryKind::Missing) return {};
    if (kind == EntryKind::Regular)
        return rules.Within.empty() || StaysInside(name, rules.Within) ? std::string() : LeavesFolder;
    if (kind == EntryKind::Link) {
        if (rules.Within.empty()) return KindReason(kind);
        return StaysInside(name, rules.Within) ? std::string() : LeavesFolder;
    }
    return KindReason(kind);
}

}  // namespace

std::string WhyNotReplaceable(const std::string& target, const ReplaceRules& rules) {
    std::string name = target;
    if (rules.FollowLink && IsLink(target)) {
        name = FinalPathOf(target);
        if (name.empty()) return LinkNotFollowed;
    }
    // A folder that is not there holds nothing to replace: creating in it
    // fails with the system's own reason.
    if (!rules.Within.empty() && IsFolder(FolderOf(name)) && !StaysInside(FolderOf(name), rules.Within))
        return OutsideFolder;
    return WhyNotReplacedAt(name, rules);
}

namespace {

// The native calls that make and rename a file by its name in a folder
// given by handle, looked up once: ntdll is in every process.
using CreateCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                    ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using StatusCall = ULONG(NTAPI*)(NTSTATUS);

struct NativeCalls {
    CreateCall Create = nullptr;
    SetInformationCall SetInformation = nullptr;
    StatusCall ErrorOf = nullptr;
};

const NativeCalls& Native() {
    static const NativeCalls calls = [] {
        NativeCalls found;
        const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
        found.Create = reinterpret_cast<CreateCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtCreateFile")));
        found.SetInformation = reinterpret_cast<SetInformationCall>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtSetInformationFile")));
        found.ErrorOf =
            reinterpret_cast<StatusCall>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        return found;
    }();
    return calls;
}

DWORD ErrorOfStatus(NTSTATUS status) {
    return Native().ErrorOf != nullptr ? Native().ErrorOf(status) : ERROR_GEN_FAILURE;
}

// The last part of path: its name in its folder.
std::string LeafOf(const std::string& path) {
    std::size_t slash = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (IsSeparatorChar(path[i])) slash = i;
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder at path, opened to make names in: not followed when it is a
// link itself (then followed, and placed by where it ends like any other),
// shared for reading and writing but not for deleting, so while it is held
// it is not renamed, removed or replaced. INVALID_HANDLE_VALUE with the
// error set when it cannot be opened or is no folder.
HANDLE OpenFolderToMakeIn(const std::string& path, DWORD& error) {
    constexpr DWORD Access = FILE_TRAVERSE | FILE_LIST_DIRECTORY | SYNCHRONIZE;
    constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE folder = ::CreateFileA(path.c_str(), Access, Sharing, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        // The basic information is the file's own (the by-handle one asks
        // Wine's mount manager for the volume too).
        static const auto information =
            reinterpret_cast<InformationCall>(reinterpret_cast<void*>(Kernel32Call("GetFileInformationByHandleEx")));
        FILE_BASIC_INFO basic{};
        if (information != nullptr && information(folder, FileBasicInfo, &basic, sizeof basic) &&
            (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            ::CloseHandle(folder);
            folder = ::CreateFileA(path.c_str(), Access, Sharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr);
        }
    }
    if (folder == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        // The file's folder is missing: the system's words for a file in it.
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
        return folder;
    }
    if (!IsFolderHandle(folder)) {
        ::CloseHandle(folder);
        error = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return folder;
}

// True when the folder open at folder is the one now at place, by the
// number the system keeps with the open file. Wine names an open folder by
// the path it resolved just after opening it, so a folder swapped from the
// Unix side in between would be named where it is not.
bool SameFolderAt(HANDLE folder, const std::wstring& place) {
    const HANDLE again = ::CreateFileW(place.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (again == INVALID_HANDLE_VALUE) return false;
    const auto held = FileNumberOf(folder);
    const auto there = FileNumberOf(again);
    ::CloseHandle(again);
    return held && there && *held == *there;
}

// A new file named name in the folder open at folder, opened to be written,
// renamed and deleted by its handle; the system's error, or 0.
DWORD CreateIn(HANDLE folder, const std::string& name, HANDLE& file) {
    std::wstring wide = Widened(name);
    UNICODE_STRING text;
    text.Buffer = wide.data();
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = folder;
    attributes.ObjectName = &text;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK status{};
    const NTSTATUS made = Native().Create(&file, GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &status, nullptr,
                                          FILE_ATTRIBUTE_NORMAL, 0, FILE_CREATE,
                                          FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (made < 0) {
        file = INVALID_HANDLE_VALUE;
        return ErrorOfStatus(made);
    }
    return 0;
}

// Renames the file open at file to name in the folder open at folder,
// replacing what is there (a link itself, never what it leads to); the
// system's error, or 0.
DWORD RenameIn(HANDLE file, HANDLE folder, const std::string& name) {
    const std::wstring wide = Widened(name);
    const std::size_t bytes = wide.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + bytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(bytes);
    std::memcpy(rename->FileName, wide.data(), bytes);
    IO_STATUS_BLOCK status{};
    const NTSTATUS renamed = Native().SetInformation(file, &status, rename, static_cast<ULONG>(buffer.size()),
                                                     static_cast<FILE_INFORMATION_CLASS>(10));  // rename
    return renamed < 0 ? ErrorOfStatus(renamed) : 0;
}

// The file open at file goes when its last handle is closed.
void DeleteOnClose(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The folder a steady folder keeps for files made in path under within;
// INVALID_HANDLE_VALUE when none is kept.
HANDLE KeptFolder(const std::string& path, const std::string& within) {
    const std::lock_guard<std::mutex> held(steadyLock);
    if (SteadyPlaces().empty()) return INVALID_HANDLE_VALUE;
    for (const MadeInFolder& folder : SteadyPlaces().back().MadeIn)
        if (folder.Folder == path && folder.Within == within) return folder.Held;
    return INVALID_HANDLE_VALUE;
}

// True when the folder open at folder (path names it) lies in within (a
// full path), by where the handle really lies.
bool FolderLiesWithin(HANDLE folder, const std::string& path, const std::string& within) {
    if (FinalPathCallOf() == nullptr) return StaysInside(path, within);
    const std::wstring base = FolderPlaceOf(within);
    const std::wstring where = PlaceOfHandle(folder);
    return !base.empty() && !where.empty() && Under(where, base) && SameFolderAt(folder, where);
}

// Hands folder, opened and checked for files made in path under within, to
// the innermost steady folder, which keeps it open until it ends: false
// when none lives (the caller keeps and closes it).
bool KeepFolder(const std::string& path, const std::string& within, HANDLE folder) {
    const std::lock_guard<std::mutex> held(steadyLock);
    if (SteadyPlaces().empty()) return false;
    SteadyPlaces().back().MadeIn.push_back({path, within, folder});
    return true;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string target, const ReplaceRules& rules)
    : target_(std::move(target)), shown_(rules.Shown.empty() ? target_ : rules.Shown) {
    replaced_ = target_;
    if (rules.FollowLink && IsLink(target_)) {
        std::string final = FinalPathOf(target_);
        if (final.empty()) throw EFileCreateError(shown_, LinkNotFollowed, EINVAL);
        replaced_ = std::move(final);
    }
    // Every name is made in the folder as it is opened here and placed by
    // where that handle really lies: a folder swapped for a link out
    // meanwhile cannot take the file. While a run's folder is held steady
    // the folder stays open and is used as it was checked for every file
    // made in it: held without delete sharing, it is not moved or replaced
    // meanwhile, and each check is a round trip to Wine's server.
    const std::string folderPath = FolderOf(replaced_);
    HANDLE folder = KeptFolder(folderPath, rules.Within);
    folderKept_ = folder != INVALID_HANDLE_VALUE;
    if (!folderKept_) {
        DWORD error = 0;
        folder = OpenFolderToMakeIn(folderPath, error);
        if (folder == INVALID_HANDLE_VALUE) throw EFileCreateError(shown_, SystemMessage(error), ErrnoOf(error));
        if (!rules.Within.empty() && !FolderLiesWithin(folder, folderPath, rules.Within)) {
            ::CloseHandle(folder);
            throw EFileCreateError(shown_, OutsideFolder, EINVAL);
        }
        folderKept_ = KeepFolder(folderPath, rules.Within, folder);
    }
    folder_ = reinterpret_cast<std::intptr_t>(folder);
    if (const std::string why = WhyNotReplacedAt(replaced_, rules); !why.empty()) {
        CloseFolder();
        throw EFileCreateError(shown_, why, EINVAL);
    }
    // Always a new name in it, renamed onto the target: a link (reparse
    // point) at the name is replaced itself, never written through.
    temporary_ = TemporaryNameFor("");
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const DWORD error = CreateIn(folder, temporary_, file); error != 0) {
        temporary_.clear();
        CloseFolder();
        throw EFileCreateError(shown_, SystemMessage(error), ErrnoOf(error));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

void ReplacingFile::CloseFolder() noexcept {
    if (folder_ != -1 && !folderKept_) ::CloseHandle(AsHandle(folder_));
    folder_ = -1;
}

ReplacingFile::~ReplacingFile() {
    Discard();
    CloseFolder();
}

void ReplacingFile::Discard() noexcept {
    if (handle_ == -1) return;
    DeleteOnClose(AsHandle(handle_));
    ::CloseHandle(AsHandle(handle_));
    handle_ = -1;
    temporary_.clear();
}

void ReplacingFile::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(AsHandle(handle_), p, chunk, &written, nullptr) || written == 0)
            FailIO("Cannot write", shown_, ::GetLastError());
        p += written;
        size -= written;
    }
}

void ReplacingFile::Commit() {
    const HANDLE file = AsHandle(handle_);
    // Renamed by its handle, in the folder it was made in: the name is
    // resolved there, whatever now sits at the folder's path.
    if (const DWORD error = RenameIn(file, AsHandle(folder_), LeafOf(replaced_)); error != 0) {
        Discard();
        throw EFileCreateError(shown_, SystemMessage(error), ErrnoOf(error));
    }
    handle_ = -1;
    temporary_.clear();
    if (!::CloseHandle(file)) FailIO("Cannot write", shown_, ::GetLastError());
}

namespace {

OpenedFile OpenedFromHandle(HANDLE file) {
    OpenedFile out;
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        out.Error = EMFILE;
        out.Reason = "cannot open";
        return out;
    }
    out.File = PlainFile(fd);
    return out;
}

// Opens path for reading as a plain file (no folder, pipe or device behind
// the handle); INVALID_HANDLE_VALUE with out's error and reason otherwise.
HANDLE OpenPlainHandle(const std::string& path, OpenedFile& out) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        out.Error = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        out.Reason = SystemMessage(error);
        return INVALID_HANDLE_VALUE;
    }
    const EntryKind opened = KindOfHandle(file);
    if (opened != EntryKind::Regular || IsFolderHandle(file)) {
        ::CloseHandle(file);
        out.Error = EINVAL;
        out.Reason = KindReason(opened == EntryKind::Regular ? EntryKind::Folder : opened);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path, const std::string& within) {
    OpenedFile out;
    // A plain file by its attributes (no folder, link or device: a pipe or
    // a device has none) is opened once, and the facts come from that
    // handle: its type, that it is no folder, and where it lies.
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesA(path.c_str());
    constexpr DWORD NotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & NotPlain) == 0) {
        const HANDLE file = OpenPlainHandle(path, out);
        if (file == INVALID_HANDLE_VALUE) return out;
        // By the final path: a link the system follows without showing it
        // as one (Wine's view of a Unix link) is placed too.
        if (!within.empty()) {
            const std::wstring base = FolderPlaceOf(within);
            const std::wstring where = FinalPathCallOf() != nullptr ? PlaceOfHandle(file) : Widened(FullOf(path));
            if (base.empty() || where.empty() || !Under(where, base)) {
                ::CloseHandle(file);
                out.Error = EACCES;
                out.Reason = StaysInside(FolderOf(path), within) ? LeavesFolder : OutsideFolder;
                return out;
            }
        }
        return OpenedFromHandle(file);
    }
    const EntryKind kind = KindOf(path);
    if (kind == EntryKind::Missing) {
        out.Error = ENOENT;
        out.Reason = SystemMessage(ERROR_FILE_NOT_FOUND);
        return out;
    }
    // By the final path: a link the system follows without showing it as
    // one (Wine's view of a Unix link) is placed too.
    if ((kind == EntryKind::Link || kind == EntryKind::Regular) && !within.empty() && !StaysInside(path, within)) {
        out.Error = EACCES;
        out.Reason = kind == EntryKind::Link || StaysInside(FolderOf(path), within) ? LeavesFolder : OutsideFolder;
        return out;
    }
    if (kind == EntryKind::Folder) {
        out.Error = EISDIR;
        out.Reason = KindReason(kind);
        return out;
    }
    const HANDLE file = OpenPlainHandle(path, out);
    if (file == INVALID_HANDLE_VALUE) return out;
    return OpenedFromHandle(file);
}

int RemoveStaleParts(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    const std::string base = folder.empty() || IsSeparatorChar(folder.back()) ? folder : folder + "\\";
    const HANDLE search = ::FindFirstFileA((base + ".quarnet-*.part").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        const std::string middle = name.substr(9, name.size() - 9 - 5);
        const auto dash = middle.find('-');
        if (dash == std::string::npos || dash == 0 || middle.find_first_not_of("0123456789-") != std::string::npos)
            continue;
        const DWORD pid = static_cast<DWORD>(std::strtoul(middle.substr(0, dash).c_str(), nullptr, 10));
        if (pid == 0 || pid == ::GetCurrentProcessId()) continue;
        const HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
        if (process != nullptr) {
            DWORD code = 0;
            const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
            ::CloseHandle(process);
            if (running) continue;
        } else if (::GetLastError() != ERROR_INVALID_PARAMETER) {
            continue;  // there, but not ours to ask
        }
        if (::DeleteFileA((base + name).c_str())) ++removed;
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return removed;
}

// One byte far past any end of file is locked: a range lock is enforced on
// every handle, and the page's own writes must not meet it.
constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

FileLock::FileLock(const std::string& path) {
    if (KindOf(path) != EntryKind::Regular) return;
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED where{};
    where.OffsetHigh = LockOffsetHigh;
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        handle_ = reinterpret_cast<std::intptr_t>(file);
        return;
    }
    error_ = static_cast<int>(::GetLastError());
    ::CloseHandle(file);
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

void ReplaceFileContent(const std::string& target, const void* data, std::size_t size, const ReplaceRules& rules) {
    ReplacingFile file(target, rules);
    file.Write(data, size);
    file.Commit();
}

std::string ShownPath(std::string path) {
    // The module joins its names with '/', which the system takes too.
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string ErrorText(int error) {
    // The C runtime's numbers back to the system's errors they stand for.
    DWORD system = 0;
    switch (error) {
        case ENOENT: system = ERROR_PATH_NOT_FOUND; break;
        case EACCES: system = ERROR_ACCESS_DENIED; break;
        case EEXIST: system = ERROR_FILE_EXISTS; break;
        case ENOSPC: system = ERROR_DISK_FULL; break;
        case ENOTDIR: system = ERROR_DIRECTORY; break;
        case EMFILE: system = ERROR_TOO_MANY_OPEN_FILES; break;
        case EINVAL: system = ERROR_INVALID_NAME; break;
        case EROFS: system = ERROR_WRITE_PROTECT; break;
        default: return std::strerror(error);
    }
    return SystemMessage(system);
}

}  // namespace quarnet::files

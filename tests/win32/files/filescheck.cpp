// The Windows body of the file layer, run under Wine in a folder the script
// prepared: what is read is a regular file, what is replaced is never
// written through, leftovers of runs that are gone are cleared. Prints
// "ok - ..." / "not ok - ..." and "N passed, N failed".
//
//   filescheck.exe FOLDER    (FOLDER holds "in", the run's folder, and "out")
#include <windows.h>
#include <winioctl.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/Files.h"

using namespace quarnet::files;

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what) {
    (ok ? passed : failed) += 1;
    std::printf("%s - %s\n", ok ? "ok" : "not ok", what.c_str());
}

std::string Read(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "(none)";
    std::string bytes;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

void Write(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Refusal(const std::string& target, const ReplaceRules& rules) {
    try {
        ReplaceFileContent(target, "thumb", 5, rules);
        return "";
    } catch (const EFileCreateError& e) {
        return e.Reason;
    }
}

// A junction (mount point) at the empty folder at, leading to target.
bool MakeJunction(const std::string& at, const std::string& target) {
    const HANDLE folder = ::CreateFileA(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    std::wstring substitute = L"\\??\\", print;
    for (const char c : target) print += static_cast<wchar_t>(static_cast<unsigned char>(c));
    substitute += print;
    // The mount point layout: tag, lengths, then both names, each ended.
    std::vector<unsigned char> data(16 + (substitute.size() + print.size() + 2) * 2);
    const auto put16 = [&](std::size_t at16, std::size_t value) {
        data[at16] = static_cast<unsigned char>(value);
        data[at16 + 1] = static_cast<unsigned char>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, 4);
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * 2);
    put16(12, (substitute.size() + 1) * 2);
    put16(14, print.size() * 2);
    std::memcpy(data.data() + 16, substitute.c_str(), (substitute.size() + 1) * 2);
    std::memcpy(data.data() + 16 + (substitute.size() + 1) * 2, print.c_str(), (print.size() + 1) * 2);
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                      nullptr, 0, &returned, nullptr);
    ::CloseHandle(folder);
    return ok != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string root = argv[1];
    const std::string in = root + "\\in";
    const std::string out = root + "\\out";
    ReplaceRules rules;
    rules.Within = in;

    // Replacing: a plain file, an old file whole until the commit.
    Write(in + "\\images.htm", "last page");
    {
        ReplacingFile page(in + "\\images.htm", rules);
        page.Write("half", 4);
        Check(Read(in + "\\images.htm") == "last page", "the old file stays whole until the commit");
    }
    Check(Read(in + "\\images.htm") == "last page", "a replacement not committed leaves the old file");
    ReplaceFileContent(in + "\\images.htm", "new page", 8, rules);
    Check(Read(in + "\\images.htm") == "new page", "a committed replacement takes the name");

    Check(Refusal(in + "\\folder.jpg", rules) == "Is a directory", "a folder at the name is refused");
    Check(Refusal(out + "\\t.jpg", rules) == "lies outside the folder", "a target outside the folder is refused");
    Check(Refusal(in + "\\..\\out\\t.jpg", rules) == "lies outside the folder", "\"..\" out of the folder is refused");
    Check(Read(out + "\\t.jpg") == "(none)", "nothing was written outside");
    Check(Refusal("NUL", {}) == "is a device", "the null device is refused");

    // Links, where the prefix shows the script's Unix links as reparse points.
    const DWORD linkAttributes = ::GetFileAttributesA((in + "\\out-link.jpg").c_str());
    if (linkAttributes != INVALID_FILE_ATTRIBUTES && (linkAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Check(Refusal(in + "\\out-link.jpg", rules) == "is a link leading out of the folder",
              "a link leading out of the folder is refused");
        Check(Read(out + "\\notes.txt") == "private notes", "the file a link leads to is untouched");
        Check(Refusal(in + "\\in-link.jpg", rules).empty(), "a link inside the folder is replaced");
        Check(::GetFileAttributesA((in + "\\in-link.jpg").c_str()) != INVALID_FILE_ATTRIBUTES &&
                  (::GetFileAttributesA((in + "\\in-link.jpg").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                  Read(in + "\\a.jpg") == "picture",
              "... itself, not written through");
        const OpenedFile opened = OpenRegularFile(in + "\\out-link.jpg", in);
        Check(!opened.File.IsOpen() && opened.Reason == "is a link leading out of the folder",
              "a link leading out is not read");
    } else {
        // Wine follows a Unix link without showing it; its final path still
        // tells where it leads.
        std::printf("# this Wine shows no links as reparse points: links are placed by their final path\n");
        Check(Refusal(in + "\\out-link.jpg", rules) == "is a link leading out of the folder",
              "a link leading out of the folder is refused (final path)");
        Check(Read(out + "\\notes.txt") == "private notes", "the file a link leads to is untouched");
        const OpenedFile opened = OpenRegularFile(in + "\\out-link.jpg", in);
        Check(!opened.File.IsOpen() && opened.Reason == "is a link leading out of the folder",
              "a link leading out is not read (final path)");
    }

    // What else a Unix side can put in the folder: Wine shows a pipe as a
    // pipe, a link to a folder as a reparse point, a dangling link not at
    // all, a hard link as the file it is.
    const OpenedFile pipe = OpenRegularFile(in + "\\pipe.jpg", in);
    Check(!pipe.File.IsOpen() && pipe.Reason == "is a pipe", "a pipe is not opened for reading, never waited on");
    Check(Refusal(in + "\\pipe.jpg", rules) == "is a pipe", "a pipe at the name is refused");
    Check(KindOf(in + "\\folder-out") == EntryKind::Link && !StaysInside(in + "\\folder-out", in),
          "a link to a folder outside is a link leading out");
    Check(Refusal(in + "\\folder-out\\t.jpg", rules) == "lies outside the folder" && Read(out + "\\t.jpg") == "(none)",
          "a target through a link to a folder outside is refused");
    const std::string dangling = Refusal(in + "\\dangling-out.jpg", rules);
    Check(
        (dangling.empty() || dangling == "is a link leading out of the folder") && Read(out + "\\made.jpg") == "(none)",
        "a dangling link out is replaced itself or refused, nothing is made where it points");
    Check(Refusal(in + "\\hard.jpg", rules).empty() && Read(in + "\\hard.jpg") == "thumb" &&
              Read(out + "\\hard.txt") == "hard notes",
          "a hard link to a file outside is replaced, the file outside keeps its bytes");

    // Links and junctions of the system's own, where it makes them.
    using MakeLink = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
    const auto makeLink = reinterpret_cast<MakeLink>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
    const std::string systemLink = in + "\\system-link.jpg";
    if (makeLink != nullptr && makeLink(systemLink.c_str(), (out + "\\notes.txt").c_str(), 0) &&
        ::GetFileAttributesA(systemLink.c_str()) != INVALID_FILE_ATTRIBUTES) {
        Check(Refusal(systemLink, rules) == "is a link leading out of the folder" &&
                  Read(out + "\\notes.txt") == "private notes",
              "a symbolic link of the system's own leading out is refused");
        const OpenedFile opened = OpenRegularFile(systemLink, in);
        Check(!opened.File.IsOpen(), "... and not read");
    } else {
        std::printf("# this system makes no symbolic links here (CreateSymbolicLinkA): not checked\n");
    }
    const std::string junction = in + "\\junction";
    ::CreateDirectoryA(junction.c_str(), nullptr);
    if (MakeJunction(junction, FullPathOf(out))) {
        Check(KindOf(junction) == EntryKind::Link && Refusal(junction + "\\t.jpg", rules) == "lies outside the folder",
              "a target through a junction to a folder outside is refused");
    } else {
        std::printf("# this system sets no mount points (FSCTL_SET_REPARSE_POINT): junctions not checked\n");
    }

    // Reading.
    const OpenedFile picture = OpenRegularFile(in + "\\a.jpg", in);
    Check(picture.File.IsOpen(), "a regular file is opened for reading");
    const OpenedFile folder = OpenRegularFile(in + "\\folder.jpg", in);
    Check(!folder.File.IsOpen() && folder.Reason == "Is a directory", "a folder is not opened for reading");
    const OpenedFile device = OpenRegularFile("NUL");
    Check(!device.File.IsOpen(), "a device is not opened for reading");
    Check(KindOf(in + "\\folder.jpg") == EntryKind::Folder && KindOf(in + "\\a.jpg") == EntryKind::Regular,
          "kinds of entries");
    Check(StaysInside(in + "\\a.jpg", in) && !StaysInside(out + "\\notes.txt", in) &&
              StaysInside(in + "\\not-yet.jpg", in),
          "what stays inside the folder");

    // Identities: one file by every name that reaches it, apart from
    // every other file.
    struct Names {
        std::string A, B;
        bool Same;
        const char* What;
    };
    const Names identities[] = {
        {in + "\\a.jpg", in + "\\A.JPG", true, "letter case"},
        {in + "\\a.jpg", in + "\\folder.jpg\\..\\a.jpg", true, "\"..\""},
        {in + "\\a.jpg", in + "\\in-link.jpg", true, "a link"},
        {in + "\\a.jpg", in + "\\same.jpg", true, "a hard link"},
        {in, in + "\\folder.jpg\\..", true, "a folder by two names"},
        {out + "\\notes.txt", in + "\\folder-out\\notes.txt", true, "a file through a folder link"},
        {in + "\\a.jpg", in + "\\b.jpg", false, "two files"},
        {in + "\\a.jpg", out + "\\notes.txt", false, "files of two folders"},
        {in, out, false, "two folders"},
        {in, in + "\\folder.jpg", false, "a folder and its subfolder"},
    };
    for (const Names& names : identities) {
        const auto a = IdentityOf(names.A), b = IdentityOf(names.B);
        Check(a && b && (*a == *b) == names.Same,
              std::string(names.Same ? "one identity: " : "two identities: ") + names.What);
    }
    Check(!IdentityOf(in + "\\not-there.jpg"), "nothing there has no identity");

    // Read only when it is a regular file inside the folder, never waited on.
    struct Opening {
        std::string Path;
        std::string Within;
        int Error;           // 0: opened (and its bytes read)
        std::string Reason;  // the words of a refusal; empty: the system's own
    };
    std::string lowerIn = in;
    for (char& c : lowerIn) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const Opening openings[] = {
        {in + "\\a.jpg", lowerIn, 0, ""},
        {in + "\\same.jpg", in, 0, ""},
        {in + "\\folder-out\\notes.txt", in, EACCES, "lies outside the folder"},
        {out + "\\notes.txt", in, EACCES, "lies outside the folder"},
        {in + "\\pipe.jpg", in, EINVAL, "is a pipe"},
        {in + "\\not-there.jpg", in, ENOENT, ""},
    };
    for (const Opening& opening : openings) {
        OpenedFile opened = OpenRegularFile(opening.Path, opening.Within);
        std::string bytes;
        const bool isOpen = opened.File.IsOpen();
        if (isOpen) {
            char buffer[64];
            const auto n = opened.File.Read(buffer, sizeof buffer);
            if (n > 0) bytes.assign(buffer, static_cast<std::size_t>(n));
            opened.File.Close();
        }
        const bool ok = opening.Error == 0
                            ? isOpen && bytes == "picture"
                            : !isOpen && opened.Error == opening.Error &&
                                  (opening.Reason.empty() ? !opened.Reason.empty() : opened.Reason == opening.Reason);
        Check(ok, opening.Path.substr(root.size() + 1) + ": " +
                      (opening.Error == 0 ? "opened and read" : opening.Reason + " (got: " + opened.Reason + ")"));
    }

    // A folder held steady: places against it and against other folders,
    // nested, and the folder held where it is.
    const std::string start = FullPathOf(".");
    ::SetCurrentDirectoryA(in.c_str());
    {
        const SteadyCurrentFolder steady;
        const std::string here = FullPathOf(".");
        Check(StaysInside("a.jpg", here) && StaysInside("not-yet.jpg", here) && !StaysInside("out-link.jpg", here) &&
                  !StaysInside(out + "\\notes.txt", here),
              "held steady: what lies inside the current folder");
        Check(!StaysInside("a.jpg", out) && StaysInside(out + "\\notes.txt", out),
              "held steady: other folders placed by their own");
        const OpenedFile opened = OpenRegularFile("a.jpg", here);
        Check(opened.File.IsOpen(), "held steady: a picture of the folder is opened");
        ::SetCurrentDirectoryA(out.c_str());
        Check(!::MoveFileA(in.c_str(), (root + "\\moved").c_str()),
              "held steady: the folder is not moved, though no longer the current one");
        {
            const SteadyCurrentFolder inner;
            Check(StaysInside("notes.txt", FullPathOf(".")) && !StaysInside("notes.txt", in),
                  "held steady, nested: the inner folder's places");
        }
        ::SetCurrentDirectoryA(in.c_str());
        Check(StaysInside("a.jpg", here) && !StaysInside("a.jpg", out), "held steady: the outer one again");
        // A folder files are made in is opened and checked once and kept
        // for the next files: not moved meanwhile, let go with the steady one.
        ::CreateDirectoryA((in + "\\kept").c_str(), nullptr);
        ReplaceFileContent(in + "\\kept\\t1.jpg", "thumb", 5, rules);
        ReplaceFileContent(in + "\\kept\\t2.jpg", "thumb", 5, rules);
        Check(Read(in + "\\kept\\t1.jpg") == "thumb" && Read(in + "\\kept\\t2.jpg") == "thumb" &&
                  !::MoveFileA((in + "\\kept").c_str(), (in + "\\kept-moved").c_str()),
              "held steady: files made in a folder, which is kept where it is");
        Check(Refusal(in + "\\folder-out\\t.jpg", rules) == "lies outside the folder" &&
                  Refusal(in + "\\folder-out\\t.jpg", rules) == "lies outside the folder",
              "held steady: a folder that leads out is refused every time");
    }
    ::SetCurrentDirectoryA(start.c_str());
    Check(::MoveFileA(in.c_str(), (root + "\\moved").c_str()) && ::MoveFileA((root + "\\moved").c_str(), in.c_str()),
          "let go: the folder can be moved again");
    Check(::MoveFileA((in + "\\kept").c_str(), (in + "\\kept-moved").c_str()),
          "let go: a folder files were made in can be moved again");

    // A folder flipped from the Unix side, all the while, between a link to
    // a folder inside and a link out (the script's flipper): files are made
    // in it many times over, and nothing, not even a temporary file, is ever
    // made outside.
    // Half of them while the folder is held steady, when the folder made
    // in is kept as it was checked.
    int made = 0;
    const auto makeInFlipped = [&](int times) {
        for (int i = 0; i < times; ++i) {
            try {
                ReplaceFileContent(in + "\\flipped\\t.jpg", "thumb", 5, rules);
                ++made;
            } catch (const Exception&) {
                // refused: the folder was a link out just then
            }
        }
    };
    makeInFlipped(1500);
    {
        const SteadyCurrentFolder steady(in);
        makeInFlipped(1500);
    }
    std::vector<std::string> madeOutside;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((root + "\\flip-out\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
                madeOutside.emplace_back(found.cFileName);
        } while (::FindNextFileA(search, &found));
        ::FindClose(search);
    }
    Check(made > 0 && Read(in + "\\flip-real\\t.jpg") == "thumb",
          "a flipped folder: files are made in it while it leads inside (" + std::to_string(made) + " of 3000)");
    Check(madeOutside.empty(), "a flipped folder: nothing made outside (" + std::to_string(madeOutside.size()) +
                                   " files there" + (madeOutside.empty() ? "" : ", " + madeOutside.front()) + ")");

    // Leftovers: a process number that is no process, and this one's.
    const std::string dead = in + "\\.quarnet-4000000000-1.part";
    const std::string mine = in + "\\.quarnet-" + std::to_string(::GetCurrentProcessId()) + "-1.part";
    Write(dead, "part");
    Write(mine, "part");
    Check(RemoveStaleParts(in) == 1 && Read(dead) == "(none)" && Read(mine) == "part",
          "temporary files of runs that are gone are removed, this run's kept");
    ::DeleteFileA(mine.c_str());

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

/* callcheck [DLL]: checks what a Pascal host cannot see of Quarnet.dll's call
   interface. The export table (the five names, ordinals 1 to 5, one address
   each, nothing else); ModulCreate's register convention (arguments 1-3 in
   EAX, EDX, ECX, 4-10 pushed in source order, 28 bytes removed by the
   callee, EBX/ESI/EDI/EBP kept), also on a stack aligned to 4 bytes only;
   the four others returning in EAX and removing nothing;
   host strings with the 8-byte header left as they were; a plain C string
   without header, placed right after an unreadable page, read up to its zero
   byte only. Prints one "ok"/"not ok" line per check and the count. */
#include <windows.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int passed, failed;

static void ok(int cond, const char* what, const char* detailFormat, ...) {
    if (cond) {
        ++passed;
        printf("ok - %s\n", what);
    } else {
        va_list args;
        ++failed;
        printf("not ok - %s: ", what);
        va_start(args, detailFormat);
        vprintf(detailFormat, args);
        va_end(args);
        printf("\n");
    }
    fflush(stdout);
}

/* The raw call. Pointers live in globals, since every register is loaded
   with a marker before the call. */
void* g_fn;
uint32_t g_args[10];
uint32_t g_misalign;
uint32_t g_savedEsp, g_espBefore, g_espAfter, g_result;
uint32_t g_ebx, g_esi, g_edi, g_ebp;
int RawCreate(void);
__asm__(
    ".text\n"
    ".globl _RawCreate\n"
    "_RawCreate:\n"
    "  push %ebp\n  push %ebx\n  push %esi\n  push %edi\n"
    "  mov %esp, _g_savedEsp\n"
    "  and $-16, %esp\n"
    "  sub _g_misalign, %esp\n"
    "  mov %esp, _g_espBefore\n"
    "  mov $_g_args, %eax\n"
    "  pushl 12(%eax)\n  pushl 16(%eax)\n  pushl 20(%eax)\n  pushl 24(%eax)\n"
    "  pushl 28(%eax)\n  pushl 32(%eax)\n  pushl 36(%eax)\n"
    "  mov 4(%eax), %edx\n  mov 8(%eax), %ecx\n  mov (%eax), %eax\n"
    "  mov $0x1B1B1B1B, %ebx\n  mov $0x5E5E5E5E, %esi\n  mov $0xD1D1D1D1, %edi\n  mov $0xB9B9B9B9, %ebp\n"
    "  call *_g_fn\n"
    "  mov %eax, _g_result\n"
    "  mov %ebx, _g_ebx\n  mov %esi, _g_esi\n  mov %edi, _g_edi\n  mov %ebp, _g_ebp\n"
    "  mov %esp, _g_espAfter\n"
    "  mov _g_savedEsp, %esp\n"
    "  pop %edi\n  pop %esi\n  pop %ebx\n  pop %ebp\n"
    "  ret\n");

/* The same for the four exports without arguments: nothing is removed. */
int RawCall0(void);
__asm__(
    ".text\n"
    ".globl _RawCall0\n"
    "_RawCall0:\n"
    "  push %ebp\n  push %ebx\n  push %esi\n  push %edi\n"
    "  mov %esp, _g_savedEsp\n"
    "  and $-16, %esp\n"
    "  sub _g_misalign, %esp\n"
    "  mov %esp, _g_espBefore\n"
    "  mov $0x1B1B1B1B, %ebx\n  mov $0x5E5E5E5E, %esi\n  mov $0xD1D1D1D1, %edi\n  mov $0xB9B9B9B9, %ebp\n"
    "  call *_g_fn\n"
    "  mov %eax, _g_result\n"
    "  mov %ebx, _g_ebx\n  mov %esi, _g_esi\n  mov %edi, _g_edi\n  mov %ebp, _g_ebp\n"
    "  mov %esp, _g_espAfter\n"
    "  mov _g_savedEsp, %esp\n"
    "  pop %edi\n  pop %esi\n  pop %ebx\n  pop %ebp\n"
    "  ret\n");

/* A host string: reference count and length in the 8 bytes before the text. */
typedef struct {
    int32_t Ref;
    int32_t Len;
    char Text[64];
} HostString;

static HostString MakeHostString(int32_t ref, const char* text) {
    HostString s;
    memset(&s, 0xAB, sizeof s);
    s.Ref = ref;
    s.Len = (int32_t)strlen(text);
    memcpy(s.Text, text, strlen(text) + 1);
    return s;
}

/* Windows of this process, to tell the new module window. */
#define MaxWindows 64
typedef struct {
    HWND List[MaxWindows];
    int Count;
} WindowSet;

static BOOL CALLBACK Collect(HWND wnd, LPARAM param) {
    WindowSet* set = (WindowSet*)param;
    DWORD pid = 0;
    char kind[64] = "";
    GetWindowThreadProcessId(wnd, &pid);
    GetClassNameA(wnd, kind, sizeof kind);
    if (pid == GetCurrentProcessId() && strcmp(kind, "IME") != 0 && set->Count < MaxWindows)
        set->List[set->Count++] = wnd;
    return TRUE;
}

/* The module's window: the new one with a caption, visible if there is one
   (tool tips and drop-down lists are top-level windows too). */
static HWND NewWindow(const WindowSet* before) {
    WindowSet after = {{0}, 0};
    HWND found = NULL;
    EnumWindows(Collect, (LPARAM)&after);
    for (int i = 0; i < after.Count; ++i) {
        int seen = 0;
        for (int j = 0; j < before->Count; ++j) seen |= after.List[i] == before->List[j];
        if (seen || (GetWindowLongA(after.List[i], GWL_STYLE) & WS_CAPTION) != WS_CAPTION) continue;
        if (found == NULL || (IsWindowVisible(after.List[i]) && !IsWindowVisible(found))) found = after.List[i];
    }
    return found;
}

static void Pump(void) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

typedef int32_t(WINAPI* Proc0)(void);
static Proc0 ModulFreeProc;

/* Calls ModulCreate through the raw road and checks registers, stack and
   the window it made. */
static void CheckCreate(const char* name, uint32_t misalign, const char* caption, const char* hint,
                        const char* expectCaption) {
    char what[160];
    WindowSet before = {{0}, 0};
    EnumWindows(Collect, (LPARAM)&before);
    const uint32_t args[10] = {111,     122, 433, 344, 9, 1, (uint32_t)(uintptr_t)caption, (uint32_t)(uintptr_t)hint,
                               0x3FFFF, 7};
    memcpy(g_args, args, sizeof args);
    g_misalign = misalign;
    RawCreate();
    Pump();

    snprintf(what, sizeof what, "%s: result 0", name);
    ok(g_result == 0, what, "got %u", g_result);
    snprintf(what, sizeof what, "%s: EBX ESI EDI EBP kept", name);
    ok(g_ebx == 0x1B1B1B1B && g_esi == 0x5E5E5E5E && g_edi == 0xD1D1D1D1 && g_ebp == 0xB9B9B9B9, what,
       "EBX %08X ESI %08X EDI %08X EBP %08X", g_ebx, g_esi, g_edi, g_ebp);
    snprintf(what, sizeof what, "%s: callee removed exactly 28 bytes", name);
    ok(g_espAfter == g_espBefore, what, "ESP moved by %d bytes", (int)(g_espAfter - g_espBefore));

    HWND wnd = NewWindow(&before);
    snprintf(what, sizeof what, "%s: window created", name);
    ok(wnd != NULL, what, "no new top-level window");
    if (wnd != NULL) {
        RECT r;
        char text[256] = "";
        GetWindowRect(wnd, &r);
        snprintf(what, sizeof what, "%s: left top width height from arguments 1-4", name);
        ok(r.left == 111 && r.top == 122 && r.right - r.left == 433 && r.bottom - r.top == 344, what,
           "rect %ld %ld %ld %ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
        GetWindowTextA(wnd, text, sizeof text);
        snprintf(what, sizeof what, "%s: caption from argument 7", name);
        ok(strcmp(text, expectCaption) == 0, what, "caption \"%s\"", text);
    }
    int32_t freed = ModulFreeProc();
    Pump();
    snprintf(what, sizeof what, "%s: ModulFree = 1", name);
    ok(freed == 1, what, "got %d", freed);
    if (wnd != NULL) {
        snprintf(what, sizeof what, "%s: window gone after ModulFree", name);
        ok(!IsWindow(wnd), what, "still there");
    }
}

static void CheckExports(HMODULE dll) {
    static const char* const names[5] = {"ModulNr", "ModulSaveChanges", "ModulChanged", "ModulFree", "ModulCreate"};
    for (int i = 0; i < 5; ++i) {
        char what[96];
        FARPROC byName = GetProcAddress(dll, names[i]);
        FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
        snprintf(what, sizeof what, "%s is ordinal %d, one address", names[i], i + 1);
        ok(byName != NULL && byName == byOrdinal, what, "by name %p, by ordinal %p", (void*)byName, (void*)byOrdinal);
    }
    /* the table itself: its name, base 1, five functions, five names */
    const BYTE* base = (const BYTE*)dll;
    const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const IMAGE_EXPORT_DIRECTORY* exports = (const IMAGE_EXPORT_DIRECTORY*)(base + dir->VirtualAddress);
    const char* libraryName = (const char*)(base + exports->Name);
    ok(strcmp(libraryName, "Quarnet.dll") == 0, "export table names the library Quarnet.dll", "\"%s\"", libraryName);
    ok(exports->Base == 1 && exports->NumberOfFunctions == 5 && exports->NumberOfNames == 5,
       "five exports from ordinal 1, nothing else", "base %lu, %lu functions, %lu names", exports->Base,
       exports->NumberOfFunctions, exports->NumberOfNames);
    ok(GetProcAddress(dll, MAKEINTRESOURCEA(6)) == NULL && GetProcAddress(dll, MAKEINTRESOURCEA(0)) == NULL,
       "no ordinal 0 or 6", "found one");
}

/* An export without arguments, called before any window exists. */
static void CheckNoArguments(HMODULE dll, const char* name, uint32_t expected) {
    char what[128];
    g_fn = (void*)GetProcAddress(dll, name);
    if (g_fn == NULL) return;
    g_misalign = 4;
    RawCall0();
    snprintf(what, sizeof what, "%s without a window: result %u, EBX ESI EDI EBP kept, no stack removed", name,
             expected);
    ok(g_result == expected && g_ebx == 0x1B1B1B1B && g_esi == 0x5E5E5E5E && g_edi == 0xD1D1D1D1 &&
           g_ebp == 0xB9B9B9B9 && g_espAfter == g_espBefore,
       what, "result %u, EBX %08X ESI %08X EDI %08X EBP %08X, ESP moved by %d", g_result, g_ebx, g_esi, g_edi, g_ebp,
       (int)(g_espAfter - g_espBefore));
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "Quarnet.dll";
    HMODULE dll = LoadLibraryA(path);
    ok(dll != NULL, "library loads", "LoadLibraryA(%s) failed, error %lu", path, GetLastError());
    if (dll == NULL) {
        printf("%d passed, %d failed\n", passed, failed);
        return 1;
    }
    CheckExports(dll);
    CheckNoArguments(dll, "ModulNr", 2);
    CheckNoArguments(dll, "ModulChanged", 0);
    CheckNoArguments(dll, "ModulFree", 1);
    g_fn = (void*)GetProcAddress(dll, "ModulCreate");
    ModulFreeProc = (Proc0)GetProcAddress(dll, "ModulFree");
    if (g_fn == NULL || ModulFreeProc == NULL) {
        printf("%d passed, %d failed\n", passed, failed + 1);
        return 1;
    }

    /* Header strings: a heap string (count 1) and a literal (count -1). */
    HostString caption = MakeHostString(1, "Galerie \xE4\xF6\xFC\xDF");
    HostString hint = MakeHostString(-1, "Hinweis");
    HostString captionCopy = caption, hintCopy = hint;
    static const uint32_t misaligns[4] = {0, 4, 8, 12};
    for (int i = 0; i < 4; ++i) {
        char name[64];
        snprintf(name, sizeof name, "header strings, stack shifted %u", misaligns[i]);
        CheckCreate(name, misaligns[i], caption.Text, hint.Text, "Galerie \xE4\xF6\xFC\xDF");
        ok(memcmp(&caption, &captionCopy, sizeof caption) == 0 && memcmp(&hint, &hintCopy, sizeof hint) == 0,
           "strings: bytes, reference counts and lengths unchanged", "caption ref %d len %d, hint ref %d len %d",
           caption.Ref, caption.Len, hint.Ref, hint.Len);
    }
    CheckCreate("null strings", 4, NULL, NULL, "");

    /* A plain C string at the very start of a page whose neighbour below is
       unreadable, and one whose zero byte is the last readable byte. */
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const DWORD page = si.dwPageSize;
    BYTE* block = VirtualAlloc(NULL, 3 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(block, page, PAGE_NOACCESS, &old);
    VirtualProtect(block + 2 * page, page, PAGE_NOACCESS, &old);
    char* atStart = (char*)(block + page);
    strcpy(atStart, "Plain start");
    const char endText[] = "Plain end";
    char* atEnd = (char*)(block + 2 * page - sizeof endText);
    memcpy(atEnd, endText, sizeof endText);
    CheckCreate("plain C string after an unreadable page", 4, atStart, atEnd, "Plain start");
    CheckCreate("plain C string ending at an unreadable page", 8, atEnd, atStart, "Plain end");
    ok(strcmp(atStart, "Plain start") == 0 && strcmp(atEnd, "Plain end") == 0, "plain strings unchanged", "changed");

    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

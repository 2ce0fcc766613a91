/* lifetime DLL CYCLES windows|loads: what many windows or many loads of
   Quarnet.dll leave behind in one process. CYCLES rounds of create/free in
   one load (windows), or of load/create/free/unload (loads). A round starts
   after a few warm-up cycles (first-use caches of the system and of Wine)
   and compares the process's GDI and USER objects, its handles and the C
   runtime's heap (every allocation of the DLL's code) before and after.
   The process's committed private bytes are printed beside them, not
   checked: in some Wine prefixes Wine's own user32 and gdi32 keep two
   heap blocks (about 1 KB) of every window made and destroyed, which no
   module can give back.
   Prints one "ok"/"not ok" line per figure and the count.

   Wine answers 0 to GetGuiResources and GetProcessHandleCount and leaves
   PrivateUsage empty. There the GDI objects are counted in the process's
   GDI handle table (the PEB's GdiSharedHandleTable, Wine's 24-byte
   entries), the handles by asking GetHandleInformation of every small
   handle value, the USER objects as the process's windows (top-level,
   children and message-only; menus, cursors, hooks are not seen), and
   the committed private bytes are PagefileUsage. */
#include <windows.h>
#include <malloc.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quarnet_module.h"

static int passed, failed;

typedef struct {
    DWORD gdi, user, handles;
    SIZE_T privateBytes, heapInUse;
} Usage;

static SIZE_T HeapInUse(void) {
    _HEAPINFO entry;
    SIZE_T used = 0;
    entry._pentry = NULL;
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += entry._size;
    return used;
}

/* Wine's GDI_HANDLE_ENTRY: 64-bit object, owner, unique, type, flags,
   64-bit user pointer. */
#define WineGdiEntrySize 24
#define WineGdiEntryType 14
#define GdiHandleCount 0x10000

static DWORD CountGdiEntries(void) {
    const BYTE* peb = *(const BYTE* const*)((const BYTE*)NtCurrentTeb() + 0x30);
    const BYTE* table = *(const BYTE* const*)(peb + 0x94);
    DWORD count = 0, i;
    if (table == NULL) return 0;
    for (i = 0; i < GdiHandleCount; ++i) count += table[i * WineGdiEntrySize + WineGdiEntryType] != 0;
    return count;
}

static DWORD CountHandles(void) {
    DWORD count = 0, flags;
    ULONG_PTR value;
    for (value = 4; value < 0x40000; value += 4) count += GetHandleInformation((HANDLE)value, &flags) != 0;
    return count;
}

static BOOL CALLBACK CountWindow(HWND window, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++*(DWORD*)param;
    return TRUE;
}

static BOOL CALLBACK CountTopLevel(HWND window, LPARAM param) {
    CountWindow(window, param);
    EnumChildWindows(window, CountWindow, param);
    return TRUE;
}

static DWORD CountWindows(void) {
    DWORD count = 0;
    HWND window = NULL;
    EnumWindows(CountTopLevel, (LPARAM)&count);
    while ((window = FindWindowExA(HWND_MESSAGE, window, NULL, NULL)) != NULL) CountTopLevel(window, (LPARAM)&count);
    return count;
}

static Usage Measure(void) {
    Usage u;
    PROCESS_MEMORY_COUNTERS_EX memory;
    ZeroMemory(&memory, sizeof memory);
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&memory, sizeof memory);
    u.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (u.gdi == 0) u.gdi = CountGdiEntries();
    u.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (u.user == 0) u.user = CountWindows();
    u.handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &u.handles);
    if (u.handles == 0) u.handles = CountHandles();
    u.privateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    u.heapInUse = HeapInUse();
    return u;
}

static void Pump(void) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

typedef struct {
    HMODULE dll;
    QuarnetModulCreateEntry create;
    QuarnetModulFreeProc free;
} Module;

static int Load(const char* path, Module* m) {
    m->dll = LoadLibraryA(path);
    if (m->dll == NULL) return 0;
    m->create = (QuarnetModulCreateEntry)GetProcAddress(m->dll, "ModulCreate");
    m->free = (QuarnetModulFreeProc)GetProcAddress(m->dll, "ModulFree");
    return m->create != NULL && m->free != NULL;
}

/* One window: created, its messages let through, freed. */
static int Cycle(const Module* m) {
    int freed;
    QuarnetCallModulCreate(m->create, 100, 100, 360, 520, QUARNET_OS_WINXP, QUARNET_LANGUAGE_ENGLISH, "Lifetime", "",
                           (int)QUARNET_OS_ALL, QUARNET_HELP_THUMBNAILS);
    Pump();
    if (FindWindowA(QUARNET_WINDOW_CLASS, NULL) == NULL) return 0;
    freed = m->free();
    Pump();
    return freed == 1 && FindWindowA(QUARNET_WINDOW_CLASS, NULL) == NULL;
}

/* Compares one round's figures: objects and handles exactly, memory within
   slack bytes (the heap's own bookkeeping moves a little). */
static void Compare(const char* round, int cycles, Usage before, Usage after, SIZE_T slack) {
    long grown = (long)after.heapInUse - (long)before.heapInUse;
    printf(
        "# %s: GDI %lu -> %lu, USER %lu -> %lu, handles %lu -> %lu, C heap %lu -> %lu bytes, committed %lu -> %lu KB\n",
        round, (unsigned long)before.gdi, (unsigned long)after.gdi, (unsigned long)before.user,
        (unsigned long)after.user, (unsigned long)before.handles, (unsigned long)after.handles,
        (unsigned long)before.heapInUse, (unsigned long)after.heapInUse, (unsigned long)(before.privateBytes / 1024),
        (unsigned long)(after.privateBytes / 1024));
#define CHECK(cond, what)                                                \
    do {                                                                 \
        if (cond) {                                                      \
            ++passed;                                                    \
            printf("ok - %s, %d cycles: %s\n", round, cycles, what);     \
        } else {                                                         \
            ++failed;                                                    \
            printf("not ok - %s, %d cycles: %s\n", round, cycles, what); \
        }                                                                \
    } while (0)
    CHECK(after.gdi <= before.gdi, "GDI objects flat");
    CHECK(after.user <= before.user, "USER objects flat");
    CHECK(after.handles <= before.handles, "handles flat");
    CHECK(grown <= (long)slack, "C runtime heap flat");
#undef CHECK
}

/* what the heap's own caches may hold on to; one leaked form (its
   controls, texts and pictures) is far more */
#define Slack (8 * 1024)
/* The thread library linked into the DLL keeps the record of the thread
   that unloads it on a free list that it never frees: about 240 bytes a
   load. A leaked buffer of the module is far more. */
#define SlackPerLoad 256
#define WarmUp 5

static void Report(int good, const char* what) {
    if (good) {
        ++passed;
        printf("ok - %s\n", what);
    } else {
        ++failed;
        printf("not ok - %s\n", what);
    }
}

/* one load, many windows */
static void ManyWindows(const char* path, int cycles) {
    Module m;
    Usage before, after;
    int i, good = 1;
    if (!Load(path, &m)) {
        Report(0, "the library loads");
        return;
    }
    for (i = 0; i < WarmUp; ++i) good &= Cycle(&m);
    before = Measure();
    for (i = 0; i < cycles; ++i) good &= Cycle(&m);
    after = Measure();
    Report(good, "every window came and went");
    Compare("create/free in one load", cycles, before, after, Slack);
    FreeLibrary(m.dll);
}

static void ManyLoads(const char* path, int cycles) {
    Module m;
    Usage before, after;
    int i, good = 1;
    before = Measure();
    for (i = 0; i < cycles + WarmUp && good; ++i) {
        if (i == WarmUp) before = Measure();
        good = Load(path, &m);
        if (!good) break;
        good = Cycle(&m);
        FreeLibrary(m.dll);
    }
    after = Measure();
    Report(good, "every load made and ended its window");
    Compare("load/create/free/unload", cycles, before, after, Slack + (SIZE_T)cycles * SlackPerLoad);
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "Quarnet.dll";
    const int cycles = argc > 2 ? atoi(argv[2]) : 200;
    if (argc > 3 && strcmp(argv[3], "loads") == 0)
        ManyLoads(path, cycles);
    else
        ManyWindows(path, cycles);
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

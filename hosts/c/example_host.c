/* example_host.c: a whole host of Quarnet.dll in C, from load to unload.

     i686-w64-mingw32-gcc -std=c99 -Wall -Werror -o example_host.exe example_host.c

     example_host.exe            shows the module's window on the current
                                 folder until you close the host's window
     example_host.exe FOLDER     makes FOLDER's gallery through
                                 ModulSaveChanges and ends

   Every step prints one line. HOST-INTERFACE.md explains each of them. */
#include <windows.h>
#include <stdio.h>

#include "quarnet_module.h"

static UINT toolsMessage;
static int appliedSeen;

/* The host's own top-level window: every module broadcasts to it. */
static LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (toolsMessage != 0 && msg == toolsMessage) {
        printf("received command %lu, parameter %ld\n", (unsigned long)wParam, (long)lParam);
        if (wParam == QUARNET_CMD_APPLIED) appliedSeen = 1;
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

/* The module window of this process (ModulCreate returns no handle). */
typedef struct {
    HWND found;
} Search;

static BOOL CALLBACK FindModuleWindow(HWND window, LPARAM param) {
    Search* search = (Search*)param;
    DWORD process = 0;
    char kind[64] = "";
    GetWindowThreadProcessId(window, &process);
    GetClassNameA(window, kind, sizeof kind);
    if (process == GetCurrentProcessId() && lstrcmpA(kind, QUARNET_WINDOW_CLASS) == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

static HWND ModuleWindow(void) {
    Search search = {NULL};
    EnumWindows(FindModuleWindow, (LPARAM)&search);
    return search.found;
}

/* Lets every waiting message through, as the host's loop must. */
static void Pump(void) {
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : NULL;
    HMODULE dll;
    QuarnetModulNrProc modulNr;
    QuarnetModulSaveChangesProc modulSaveChanges;
    QuarnetModulChangedProc modulChanged;
    QuarnetModulFreeProc modulFree;
    QuarnetModulCreateEntry modulCreate;
    WNDCLASSA hostClass;
    HWND host, module;
    RECT place;
    int result;

    /* 1. The folder: the module's folder list starts at the current one. */
    if (folder != NULL && !SetCurrentDirectoryA(folder)) {
        printf("cannot enter %s (error %lu)\n", folder, (unsigned long)GetLastError());
        return 1;
    }

    /* 2. Load the library and look up the five exports. */
    dll = LoadLibraryA("Quarnet.dll");
    if (dll == NULL) {
        printf("cannot load Quarnet.dll (error %lu)\n", (unsigned long)GetLastError());
        return 1;
    }
    modulNr = (QuarnetModulNrProc)GetProcAddress(dll, "ModulNr");
    modulSaveChanges = (QuarnetModulSaveChangesProc)GetProcAddress(dll, "ModulSaveChanges");
    modulChanged = (QuarnetModulChangedProc)GetProcAddress(dll, "ModulChanged");
    modulFree = (QuarnetModulFreeProc)GetProcAddress(dll, "ModulFree");
    modulCreate = (QuarnetModulCreateEntry)GetProcAddress(dll, "ModulCreate");
    if (!modulNr || !modulSaveChanges || !modulChanged || !modulFree || !modulCreate) {
        printf("Quarnet.dll lacks an export\n");
        FreeLibrary(dll);
        return 1;
    }
    printf("loaded Quarnet.dll\n");

    /* 3. The message, and a window of our own that receives it. */
    toolsMessage = RegisterWindowMessageA(QUARNET_MESSAGE_NAME);
    ZeroMemory(&hostClass, sizeof hostClass);
    hostClass.lpfnWndProc = HostProc;
    hostClass.hInstance = GetModuleHandleA(NULL);
    hostClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    hostClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    hostClass.lpszClassName = "QuarnetExampleHost";
    RegisterClassA(&hostClass);
    host = CreateWindowExA(0, hostClass.lpszClassName, "Example host: close me to end", WS_OVERLAPPEDWINDOW, 20, 20,
                           360, 120, NULL, NULL, hostClass.hInstance, NULL);
    ShowWindow(host, folder != NULL ? SW_SHOWMINNOACTIVE : SW_SHOW);

    /* 4. Create the module's window: English, Windows XP, every version
          allowed, the Thumbnails help texts. */
    result = QuarnetCallModulCreate(modulCreate, 400, 40, 360, 520, QUARNET_OS_WINXP, QUARNET_LANGUAGE_ENGLISH,
                                    "Thumbnails", "", (int)QUARNET_OS_ALL, QUARNET_HELP_THUMBNAILS);
    printf("ModulCreate = %d\n", result);
    Pump();

    /* 5. Find its window, then move it with the message's commands. */
    module = ModuleWindow();
    if (module == NULL) {
        printf("no module window\n");
        modulFree();
        FreeLibrary(dll);
        return 1;
    }
    SendMessageA(module, toolsMessage, QUARNET_CMD_LEFT, 420);
    SendMessageA(module, toolsMessage, QUARNET_CMD_HEIGHT, 540);
    GetWindowRect(module, &place);
    printf("module window at %ld,%ld, %ld x %ld\n", (long)place.left, (long)place.top, (long)(place.right - place.left),
           (long)(place.bottom - place.top));
    printf("ModulNr = %d, ModulChanged = %d\n", modulNr(), modulChanged());

    if (folder != NULL) {
        /* 6a. Apply: the gallery run of the folder list's folder. The run
               lets messages through itself; the broadcast of 9999 reaches
               HostProc before the call returns. */
        result = modulSaveChanges();
        Pump();
        printf("ModulSaveChanges = %d%s\n", result, appliedSeen ? ", 9999 received" : "");
    } else {
        /* 6b. A person uses the window; our loop keeps pumping (with
               TranslateMessage, so the module's edits get their keys). */
        MSG message;
        while (GetMessageA(&message, NULL, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    /* 7. End the window before the library goes. */
    printf("ModulFree = %d\n", modulFree());
    Pump();
    if (IsWindow(host)) DestroyWindow(host);
    FreeLibrary(dll);
    printf("unloaded\n");
    return 0;
}

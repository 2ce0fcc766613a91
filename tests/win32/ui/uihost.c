/* A host that looks at the module's real window and works it as a person
   does: it creates the window through the exports, walks its child windows
   (class, text, place, enabled, visible) and sends real input to them
   (mouse and key messages posted to the control windows, never calls into
   the module), while its own window prints the registered messages it gets
   and a timer answers message boxes and picks popup-menu entries.

     uihost.exe SCRIPT

   Script lines (numbers decimal):
     create LEFT TOP WIDTH HEIGHT OSTYPE LANGUAGE CAPTION SUPPORTEDOS HELPNR
     walk                    one line per control window, then the form
     type NAME TEXT          click into the edit, clear it, type TEXT ("" empty)
     click NAME              left button down and up in the window's middle
     rclick NAME             right click (a popup menu's first entry is taken)
     updown NAME up|down     a click on one arrow
     key NAME KEY            F12, TAB, RETURN, ESCAPE, UP, DOWN to the window with the focus there
     open NAME ENTRY         double click on the list entry (leading blanks ignored)
     select NAME ENTRY       a single click on it
     focus                   the name of the window that has the focus
     tips                    the form's tool tips: one line per control
     resize WIDTH HEIGHT     the window's outer size, as dragging its border does
     hover NAME | hover -    the mouse pointer onto the window's middle, or away
     pixel NAME X Y          the colour the window shows at its client point
     cursor                  the pointer's shape now: hand, arrow, wait, sizewe or other
     ink NAME                where the window shows ink (pixels far from its
                             background): "ink NAME W H EXTENT TEXT0 TEXT1
                             BOX0 BOX1 BOXTOP BOXBOTTOM EDGE", the text's
                             first and last columns, a check box's box (its
                             last run of columns), its rows and the ink in its
                             top row (a whole box has its edge there), EXTENT
                             the text's width in the window's font; -1 where
                             there is none
     save | free             the exports
     acp                     the system's ANSI code page
     items NAME              a list's or drive box's entries, one line each
     pump MS                 let messages through for MS milliseconds
     signal FILE             make FILE, then wait (pumping) until it is gone
     shotrun FILE            during the next run: at the first picture shown
                             in the preview, make FILE and wait until it is gone
     duringrun LINE          during the next run, at the first picture shown,
                             carry out LINE (a person's action let through)
   Output: what happened, one line each, in the ANSI code page. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void* g_fn;
uint32_t g_args[10];
uint32_t g_result;
int RawCreate(void);
/* ModulCreate: arguments 1-3 in EAX, EDX, ECX, 4-10 pushed in order. */
__asm__(
    ".text\n"
    ".globl _RawCreate\n"
    "_RawCreate:\n"
    "  push %ebp\n  push %ebx\n  push %esi\n  push %edi\n"
    "  mov $_g_args, %eax\n"
    "  pushl 12(%eax)\n  pushl 16(%eax)\n  pushl 20(%eax)\n  pushl 24(%eax)\n"
    "  pushl 28(%eax)\n  pushl 32(%eax)\n  pushl 36(%eax)\n"
    "  mov 4(%eax), %edx\n  mov 8(%eax), %ecx\n  mov (%eax), %eax\n"
    "  call *_g_fn\n"
    "  mov %eax, _g_result\n"
    "  pop %edi\n  pop %esi\n  pop %ebx\n  pop %ebp\n"
    "  ret\n");

typedef int32_t(WINAPI* Proc0)(void);
static Proc0 SaveProc, FreeProc;
static UINT g_tools;
static HWND g_host, g_form;
static char g_shotFile[MAX_PATH];
static int g_shotWanted;
static char g_duringRun[1024];
static void Execute(char* line);
static HWND Named(const char* name);

/* A host string: reference count and length in front of the text. */
static char* HostString(const char* text) {
    size_t n = strlen(text);
    char* block = malloc(n + 9);
    int32_t ref = -1, len = (int32_t)n;
    memcpy(block, &ref, 4);
    memcpy(block + 4, &len, 4);
    memcpy(block + 8, text, n + 1);
    return block + 8;
}

static void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (ms > 0) Sleep(5);
    } while ((LONG)(GetTickCount() - end) < 0);
}

static const char* NameOf(HWND w) { return (const char*)GetPropA(w, "QuarnetName"); }

struct Find {
    const char* Name;
    HWND Found;
};
static BOOL CALLBACK FindChild(HWND w, LPARAM p) {
    struct Find* f = (struct Find*)p;
    const char* name = NameOf(w);
    if (name != NULL && strcmp(name, f->Name) == 0) {
        f->Found = w;
        return FALSE;
    }
    return TRUE;
}
static HWND Named(const char* name) {
    struct Find f = {name, NULL};
    if (g_form != NULL) EnumChildWindows(g_form, FindChild, (LPARAM)&f);
    if (f.Found == NULL) printf("error: no window named %s\n", name);
    return f.Found;
}

static BOOL CALLBACK WalkChild(HWND w, LPARAM p) {
    (void)p;
    char kind[64] = "", text[4096] = "";
    RECT r;
    POINT o = {0, 0};
    const char* name = NameOf(w);
    GetClassNameA(w, kind, sizeof kind);
    if (name == NULL) return TRUE; /* a part of a control (the combo's edit) */
    GetWindowTextA(w, text, sizeof text);
    GetWindowRect(w, &r);
    ClientToScreen(g_form, &o);
    for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
    printf("control %s %s enabled=%d visible=%d rect=%ld,%ld,%ld,%ld text=%s\n", name, kind, IsWindowEnabled(w) ? 1 : 0,
           IsWindowVisible(w) ? 1 : 0, r.left - o.x, r.top - o.y, r.right - r.left, r.bottom - r.top, text);
    return TRUE;
}

static int Far(COLORREF a, COLORREF b) {
    int d = abs((int)GetRValue(a) - (int)GetRValue(b));
    if (abs((int)GetGValue(a) - (int)GetGValue(b)) > d) d = abs((int)GetGValue(a) - (int)GetGValue(b));
    if (abs((int)GetBValue(a) - (int)GetBValue(b)) > d) d = abs((int)GetBValue(a) - (int)GetBValue(b));
    return d > 64;
}

static void Ink(const char* name, HWND w) {
    char kind[32] = "", text[512] = "";
    RECT r;
    SIZE extent = {0, 0};
    GetClassNameA(w, kind, sizeof kind);
    GetWindowTextA(w, text, sizeof text);
    GetClientRect(w, &r);
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(w, WM_GETFONT, 0, 0));
    GetTextExtentPoint32A(dc, text, (int)strlen(text), &extent);
    SelectObject(dc, old);
    const COLORREF back = GetPixel(dc, 0, 0);
    int* column = calloc((size_t)r.right + 1, sizeof(int));
    for (int x = 0; x < r.right; ++x)
        for (int y = 0; y < r.bottom; ++y)
            if (Far(GetPixel(dc, x, y), back)) column[x] = 1;
    int last = r.right - 1;
    while (last >= 0 && !column[last]) --last;
    int box0 = -1, box1 = -1, boxTop = -1, boxBottom = -1, edge = -1, textEnd = last;
    if (lstrcmpiA(kind, "Button") == 0 && last >= 0) {
        edge = 0;
        box1 = last;
        box0 = last;
        while (box0 > 0 && column[box0 - 1]) --box0;
        for (int y = 0; y < r.bottom; ++y)
            for (int x = box0; x <= box1; ++x)
                if (Far(GetPixel(dc, x, y), back)) {
                    if (boxTop < 0) boxTop = y;
                    boxBottom = y;
                }
        for (int x = box0; boxTop >= 0 && x <= box1; ++x) edge += Far(GetPixel(dc, x, boxTop), back);
        textEnd = box0 - 1;
        while (textEnd >= 0 && !column[textEnd]) --textEnd;
    }
    int text0 = 0;
    while (text0 <= textEnd && !column[text0]) ++text0;
    if (text0 > textEnd) text0 = textEnd = -1;
    ReleaseDC(w, dc);
    free(column);
    printf("ink %s %ld %ld %ld %d %d %d %d %d %d %d\n", name, r.right, r.bottom, extent.cx, text0, textEnd, box0, box1,
           boxTop, boxBottom, edge);
}

static void Walk(void) {
    RECT r;
    char text[256] = "";
    if (g_form == NULL) {
        printf("error: no window\n");
        return;
    }
    EnumChildWindows(g_form, WalkChild, 0);
    POINT o = {0, 0};
    RECT c;
    GetWindowRect(g_form, &r);
    GetClientRect(g_form, &c);
    ClientToScreen(g_form, &o);
    GetWindowTextA(g_form, text, sizeof text);
    printf("form rect=%ld,%ld,%ld,%ld client=%ld,%ld,%ld,%ld visible=%d style=%08lx text=%s\n", r.left, r.top,
           r.right - r.left, r.bottom - r.top, o.x, o.y, c.right, c.bottom, IsWindowVisible(g_form) ? 1 : 0,
           (unsigned long)GetWindowLongA(g_form, GWL_STYLE), text);
}

static LPARAM Middle(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return MAKELPARAM(r.right / 2, r.bottom / 2);
}

static void Click(HWND w, LPARAM at) {
    PostMessageA(w, WM_MOUSEMOVE, 0, at);
    PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(w, WM_LBUTTONUP, 0, at);
    if (g_duringRun[0] != '\0' || g_shotWanted) PostMessageA(g_host, WM_APP + 1, 0, 0);
    Pump(50);
}

static void Key(HWND w, WPARAM vk) {
    SetFocus(w);
    PostMessageA(w, WM_KEYDOWN, vk, 1);
    PostMessageA(w, WM_KEYUP, vk, 0xC0000001);
    Pump(50);
}

static void Type(HWND w, const char* text) {
    SetFocus(w);
    PostMessageA(w, WM_KEYDOWN, VK_END, 1);
    int length = GetWindowTextLengthA(w);
    Pump(20);
    for (int i = 0; i < length; ++i) PostMessageA(w, WM_CHAR, '\b', 1);
    for (const char* c = text; *c; ++c) PostMessageA(w, WM_CHAR, (unsigned char)*c, 1);
    Pump(50);
}

/* Answers boxes, takes popup menus' first entry, takes the picture shot. */
static BOOL CALLBACK AnswerBox(HWND w, LPARAM p) {
    (void)p;
    char kind[32] = "";
    GetClassNameA(w, kind, sizeof kind);
    if (!IsWindowVisible(w)) return TRUE;
    if (strcmp(kind, "#32770") == 0) {
        char text[1024] = "";
        GetDlgItemTextA(w, 0xFFFF, text, sizeof text);
        for (char* c = text; *c; ++c)
            if (*c == '\r' || *c == '\n') *c = ' ';
        printf("box: %s\n", text);
        HWND no = GetDlgItem(w, IDNO);
        PostMessageA(w, WM_COMMAND, no != NULL ? IDNO : IDOK, 0);
        if (no == NULL) PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    } else if (strcmp(kind, "#32768") == 0) {
        printf("menu shown\n");
        PostMessageA(w, WM_KEYDOWN, VK_DOWN, 1);
        PostMessageA(w, WM_KEYDOWN, VK_RETURN, 1);
    }
    return TRUE;
}

static void WaitForFile(const char* file) {
    FILE* f = fopen(file, "w");
    if (f != NULL) fclose(f);
    fflush(stdout);
    for (int i = 0; i < 6000 && GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES; ++i) Pump(10);
}

static void CALLBACK Tick(HWND w, UINT m, UINT_PTR id, DWORD t) {
    (void)w;
    (void)m;
    (void)id;
    (void)t;
    EnumThreadWindows(GetCurrentThreadId(), AnswerBox, 0);
}

/* During a run: the first time the run lets events through with a picture
   in the preview (its first picture), what the script asked for. The host
   posts itself the request with the click on OK, so the run's own event
   processing delivers it. */
static void DuringRun(void) {
    HWND image = Named("Image1"), label = Named("Label1");
    char name[256] = "";
    if (label != NULL) GetWindowTextA(label, name, sizeof name);
    static int tries = 0;
    if (image == NULL || !IsWindowVisible(image) || name[0] == '\0') {
        /* Not yet: asked again at the run's next event processing, for a
           while (a run without pictures never shows one). */
        if ((g_duringRun[0] != '\0' || g_shotWanted) && ++tries < 200) {
            Sleep(5);
            PostMessageA(g_host, WM_APP + 1, 0, 0);
        }
        return;
    }
    tries = 0;
    if (g_duringRun[0] != '\0') {
        {
            char line[1024];
            snprintf(line, sizeof line, "%s", g_duringRun);
            g_duringRun[0] = '\0';
            printf("during the run at %s: %s\n", name, line);
            Execute(line);
        }
    }
    if (g_shotWanted) {
        {
            g_shotWanted = 0;
            printf("shot during the run at %s\n", name);
            /* The run waits here, letting events through as it does itself:
               with the queue empty, the screen gets what was drawn. */
            Pump(300);
            FILE* f = fopen(g_shotFile, "w");
            if (f != NULL) fclose(f);
            fflush(stdout);
            for (int i = 0; i < 6000 && GetFileAttributesA(g_shotFile) != INVALID_FILE_ATTRIBUTES; ++i) Pump(10);
        }
    }
}

static LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 1) {
        DuringRun();
        return 0;
    }
    if (msg == g_tools && g_tools != 0) {
        printf("message %u %ld\n", (unsigned)wp, (long)lp);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static BOOL CALLBACK FindForm(HWND w, LPARAM p) {
    char kind[64] = "";
    DWORD pid = 0;
    (void)p;
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, kind, sizeof kind);
    if (pid == GetCurrentProcessId() && strcmp(kind, "QuarnetForm") == 0) {
        g_form = w;
        return FALSE;
    }
    return TRUE;
}

/* Splits a line into words; "..." keeps blanks. */
static int Words(char* line, char** words, int max) {
    int n = 0;
    char* p = line;
    while (*p && n < max) {
        while (*p == ' ') ++p;
        if (!*p) break;
        if (*p == '"') {
            words[n++] = ++p;
            while (*p && *p != '"') ++p;
        } else {
            words[n++] = p;
            while (*p && *p != ' ') ++p;
        }
        if (*p) *p++ = '\0';
    }
    return n;
}

static WPARAM KeyCode(const char* name) {
    if (strcmp(name, "F12") == 0) return VK_F12;
    if (strcmp(name, "TAB") == 0) return VK_TAB;
    if (strcmp(name, "RETURN") == 0) return VK_RETURN;
    if (strcmp(name, "ESCAPE") == 0) return VK_ESCAPE;
    if (strcmp(name, "UP") == 0) return VK_UP;
    if (strcmp(name, "DOWN") == 0) return VK_DOWN;
    return 0;
}

/* The tool tips the form's controls carry. */
static BOOL CALLBACK ListTips(HWND w, LPARAM p) {
    char kind[64] = "";
    (void)p;
    GetClassNameA(w, kind, sizeof kind);
    if (lstrcmpiA(kind, TOOLTIPS_CLASSA) != 0 || GetWindow(w, GW_OWNER) != g_form) return TRUE;
    const int count = (int)SendMessageA(w, TTM_GETTOOLCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        char text[512] = "";
        TOOLINFOA info;
        memset(&info, 0, sizeof info);
        info.cbSize = TTTOOLINFOA_V1_SIZE;
        info.lpszText = text;
        if (!SendMessageA(w, TTM_ENUMTOOLSA, (WPARAM)i, (LPARAM)&info)) continue;
        const char* name = NameOf((HWND)info.uId);
        printf("tip %s %s\n", name != NULL ? name : "(unnamed)", text);
    }
    return TRUE;
}

static void Execute(char* line) {
    char original[1024];
    snprintf(original, sizeof original, "%s", line);
    char* w[12];
    int n = Words(line, w, 12);
    if (n == 0 || w[0][0] == '#') return;
    if (strcmp(w[0], "create") == 0 && n == 10) {
        for (int i = 0; i < 6; ++i) g_args[i] = (uint32_t)strtol(w[1 + i], NULL, 0);
        g_args[6] = (uint32_t)(uintptr_t)HostString(w[7]);
        g_args[7] = (uint32_t)(uintptr_t)HostString("");
        g_args[8] = (uint32_t)strtoul(w[8], NULL, 0);
        g_args[9] = (uint32_t)strtol(w[9], NULL, 0);
        RawCreate();
        g_form = NULL;
        EnumWindows(FindForm, 0);
        printf("create = %u window=%s\n", g_result, g_form != NULL ? "yes" : "no");
        Pump(200);
    } else if (strcmp(w[0], "walk") == 0) {
        Pump(50);
        Walk();
    } else if (strcmp(w[0], "type") == 0 && n == 3) {
        HWND c = Named(w[1]);
        if (c) Type(c, w[2]);
    } else if (strcmp(w[0], "click") == 0 && n == 2) {
        HWND c = Named(w[1]);
        if (c) Click(c, Middle(c));
    } else if (strcmp(w[0], "rclick") == 0 && n == 2) {
        HWND c = Named(w[1]);
        if (c) {
            PostMessageA(c, WM_RBUTTONDOWN, MK_RBUTTON, Middle(c));
            PostMessageA(c, WM_RBUTTONUP, 0, Middle(c));
            Pump(300);
        }
    } else if (strcmp(w[0], "updown") == 0 && n == 3) {
        HWND c = Named(w[1]);
        if (c) {
            RECT r;
            GetClientRect(c, &r);
            int y = strcmp(w[2], "up") == 0 ? r.bottom / 4 : r.bottom * 3 / 4;
            Click(c, MAKELPARAM(r.right / 2, y));
        }
    } else if (strcmp(w[0], "key") == 0 && n == 3) {
        HWND c = Named(w[1]);
        if (c) Key(c, KeyCode(w[2]));
    } else if ((strcmp(w[0], "open") == 0 || strcmp(w[0], "select") == 0) && n == 3) {
        HWND c = Named(w[1]);
        int count = c ? (int)SendMessageA(c, LB_GETCOUNT, 0, 0) : 0, found = -1;
        for (int i = 0; i < count && found < 0; ++i) {
            char item[512] = "";
            SendMessageA(c, LB_GETTEXT, (WPARAM)i, (LPARAM)item);
            const char* t = item;
            while (*t == ' ') ++t;
            if (strcmp(t, w[2]) == 0) found = i;
        }
        if (found < 0) {
            printf("error: no entry %s\n", w[2]);
        } else {
            RECT r;
            SendMessageA(c, LB_SETTOPINDEX, (WPARAM)found, 0);
            SendMessageA(c, LB_GETITEMRECT, (WPARAM)found, (LPARAM)&r);
            LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            Click(c, at);
            if (w[0][0] == 'o') {
                PostMessageA(c, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
                PostMessageA(c, WM_LBUTTONUP, 0, at);
            }
            Pump(100);
        }
    } else if (strcmp(w[0], "resize") == 0 && n == 3 && g_form != NULL) {
        SetWindowPos(g_form, NULL, 0, 0, atoi(w[1]), atoi(w[2]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump(50);
    } else if (strcmp(w[0], "hover") == 0 && n == 2) {
        POINT at = {0, 0};
        if (strcmp(w[1], "-") != 0) {
            HWND c = Named(w[1]);
            RECT r;
            if (c == NULL) return;
            GetClientRect(c, &r);
            at.x = r.right / 2;
            at.y = r.bottom / 2;
            ClientToScreen(c, &at);
        }
        SetCursorPos(at.x, at.y);
        Pump(300);
    } else if (strcmp(w[0], "pixel") == 0 && n == 4) {
        HWND c = Named(w[1]);
        if (c == NULL) return;
        HDC dc = GetDC(c);
        COLORREF color = GetPixel(dc, atoi(w[2]), atoi(w[3]));
        ReleaseDC(c, dc);
        printf("pixel %s %d %d %d\n", w[1], GetRValue(color), GetGValue(color), GetBValue(color));
    } else if (strcmp(w[0], "ink") == 0 && n == 2) {
        HWND c = Named(w[1]);
        if (c != NULL) Ink(w[1], c);
    } else if (strcmp(w[0], "cursor") == 0) {
        CURSORINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        GetCursorInfo(&info);
        const char* shape = "other";
        if (info.hCursor == LoadCursorA(NULL, (LPCSTR)IDC_HAND))
            shape = "hand";
        else if (info.hCursor == LoadCursorA(NULL, (LPCSTR)IDC_ARROW))
            shape = "arrow";
        else if (info.hCursor == LoadCursorA(NULL, (LPCSTR)IDC_WAIT))
            shape = "wait";
        else if (info.hCursor == LoadCursorA(NULL, (LPCSTR)IDC_SIZEWE))
            shape = "sizewe";
        printf("cursor %s\n", shape);
    } else if (strcmp(w[0], "tips") == 0) {
        EnumThreadWindows(GetCurrentThreadId(), ListTips, 0);
    } else if (strcmp(w[0], "focus") == 0) {
        HWND f = GetFocus();
        printf("focus %s\n", f != NULL && NameOf(f) != NULL ? NameOf(f) : "(none)");
    } else if (strcmp(w[0], "acp") == 0) {
        printf("acp %u\n", GetACP());
    } else if (strcmp(w[0], "items") == 0 && n == 2) {
        HWND c = Named(w[1]);
        char kind[32] = "";
        if (c == NULL) return;
        GetClassNameA(c, kind, sizeof kind);
        const int combo = lstrcmpiA(kind, "ComboBox") == 0;
        const int count = (int)SendMessageA(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; ++i) {
            char item[512] = "";
            SendMessageA(c, combo ? CB_GETLBTEXT : LB_GETTEXT, (WPARAM)i, (LPARAM)item);
            printf("item %s %s\n", w[1], item);
        }
    } else if (strcmp(w[0], "save") == 0) {
        printf("save = %d\n", SaveProc());
    } else if (strcmp(w[0], "free") == 0) {
        printf("free = %d\n", FreeProc());
        g_form = NULL;
    } else if (strcmp(w[0], "pump") == 0 && n == 2) {
        Pump((DWORD)atoi(w[1]));
    } else if (strcmp(w[0], "signal") == 0 && n == 2) {
        Pump(300);
        WaitForFile(w[1]);
    } else if (strcmp(w[0], "duringrun") == 0 && n >= 2) {
        snprintf(g_duringRun, sizeof g_duringRun, "%s", original + (w[1] - line));
    } else if (strcmp(w[0], "shotrun") == 0 && n == 2) {
        snprintf(g_shotFile, sizeof g_shotFile, "%s", w[1]);
        g_shotWanted = 1;
    } else {
        printf("error: cannot read line: %s\n", original);
    }
}

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 2) {
        fprintf(stderr, "usage: uihost SCRIPT\n");
        return 2;
    }
    FILE* script = fopen(argv[1], "r");
    if (script == NULL) return 2;
    HMODULE dll = LoadLibraryA("Quarnet.dll");
    if (dll == NULL) {
        printf("error: Quarnet.dll not loaded\n");
        return 1;
    }
    g_fn = (void*)GetProcAddress(dll, "ModulCreate");
    SaveProc = (Proc0)GetProcAddress(dll, "ModulSaveChanges");
    FreeProc = (Proc0)GetProcAddress(dll, "ModulFree");
    g_tools = RegisterWindowMessageA("PendrelTools");
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "UiHost";
    RegisterClassA(&wc);
    g_host = CreateWindowA("UiHost", "ui host", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
    SetTimer(NULL, 0, 30, Tick);

    char line[1024];
    while (fgets(line, sizeof line, script) != NULL) {
        line[strcspn(line, "\r\n")] = '\0';
        Execute(line);
    }
    return 0;
}

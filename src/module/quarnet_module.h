/* quarnet_module.h: the call interface of the Thumbnails module
   (Quarnet.dll, 32-bit Windows; Quarnet.so on Linux).

   Five exported functions, looked up by name (or by ordinal 1 to 5) after
   the library is loaded, and one registered window message that host and
   module windows broadcast to each other. HOST-INTERFACE.md describes every
   call and command; this header only names them.

   C89, no other header needed. Every integer is 32 bits (int on the
   compilers this header supports). */
#ifndef QUARNET_MODULE_H
#define QUARNET_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

/* --- the registered message --------------------------------------------- */

/* RegisterWindowMessageA(QUARNET_MESSAGE_NAME) gives its number. */
#define QUARNET_MESSAGE_NAME "PendrelTools"
/* The module's window class: ModulCreate returns no handle, so a host finds
   its window with FindWindowA(QUARNET_WINDOW_CLASS, NULL) or EnumWindows. */
#define QUARNET_WINDOW_CLASS "QuarnetForm"

/* wParam, host to module (lParam as named; every other value is ignored). */
#define QUARNET_CMD_CLOSE 0   /* end the window */
#define QUARNET_CMD_LEFT 10   /* lParam: left edge, screen pixels; 0 is taken as 1 */
#define QUARNET_CMD_TOP 11    /* lParam: top edge; 0 is taken as 1 */
#define QUARNET_CMD_WIDTH 12  /* lParam: outer width, pixels */
#define QUARNET_CMD_HEIGHT 13 /* lParam: outer height, pixels */
#define QUARNET_CMD_PING 100  /* recognised, no action */
/* Both ways: host to module "show yourself and come to the front"; module
   to all (lParam 0) when the user asks to change windows (F12). */
#define QUARNET_CMD_SHOW 200
/* Module to all: a gallery run (OK, or ModulSaveChanges) has finished. */
#define QUARNET_CMD_APPLIED 9999
/* lParam of QUARNET_CMD_APPLIED, and ModulNr's result. */
#define QUARNET_APPLIED_DEFAULTS 1 /* Undo was used in this load */
#define QUARNET_APPLIED_SETTINGS 2 /* Undo never used */

/* --- ModulCreate's arguments -------------------------------------------- */

/* AOSType: the running Windows version as the host numbers it, 1 to 18;
   ASupportedOS: bit (n - 1) set when version n may be used. */
#define QUARNET_OS_WIN98 1
#define QUARNET_OS_WIN98A 2
#define QUARNET_OS_WIN98SE 3
#define QUARNET_OS_WIN95 4
#define QUARNET_OS_WIN95A 5
#define QUARNET_OS_WIN95B 6
#define QUARNET_OS_WIN95B_OSR2 7
#define QUARNET_OS_WIN95B_OSR21 8
#define QUARNET_OS_WIN95C_OSR25 9
#define QUARNET_OS_WINNT 10
#define QUARNET_OS_WIN2000 11
#define QUARNET_OS_WINME 12
#define QUARNET_OS_WINXP 13
#define QUARNET_OS_LAST 18
#define QUARNET_OS_BIT(n) (1UL << ((n)-1))
#define QUARNET_OS_ALL 0x3FFFFUL
/* ALanguage: 1 English, every other value German. */
#define QUARNET_LANGUAGE_ENGLISH 1
#define QUARNET_LANGUAGE_GERMAN 0
/* AHelpNr: the help texts shown in the window's help boxes. */
#define QUARNET_HELP_THUMBNAILS 40

/* --- the exports --------------------------------------------------------- */

#if defined(_WIN32)
#define QUARNET_CDECL __cdecl
#else
#define QUARNET_CDECL
#endif

#if defined(QUARNET_BUILDING_MODULE) && !defined(_WIN32)
#define QUARNET_EXPORT __attribute__((visibility("default")))
#else
#define QUARNET_EXPORT
#endif

/* The four without arguments: result in EAX, nothing removed from the
   stack (C convention). */
typedef int(QUARNET_CDECL* QuarnetModulNrProc)(void);
typedef int(QUARNET_CDECL* QuarnetModulSaveChangesProc)(void);
typedef int(QUARNET_CDECL* QuarnetModulChangedProc)(void);
typedef int(QUARNET_CDECL* QuarnetModulFreeProc)(void);

/* 1 once Undo was used in this load of the library, else 2. */
QUARNET_EXPORT int QUARNET_CDECL ModulNr(void);
/* Runs the window's OK action (the gallery run) and broadcasts
   QUARNET_CMD_APPLIED; 1 when it finished, 0 without a window, while a run
   is under way, or when the run failed (the window showed the error). */
QUARNET_EXPORT int QUARNET_CDECL ModulSaveChanges(void);
/* Always 0. */
QUARNET_EXPORT int QUARNET_CDECL ModulChanged(void);
/* Ends the window (during a run: as soon as the run is over); 1, or 0 when
   destroying it failed. */
QUARNET_EXPORT int QUARNET_CDECL ModulFree(void);

#if defined(_WIN32)
/* Quarnet.dll's ModulCreate takes a register convention that C cannot
   declare: arguments 1 to 3 in EAX, EDX, ECX, 4 to 10 pushed in that order
   (10 next to the return address), the callee removes those 28 bytes;
   EBX, ESI, EDI, EBP kept. So it has no prototype here: fetch its address,
   GetProcAddress(dll, "ModulCreate"), and call it through
   QuarnetCallModulCreate below. */
typedef void(QUARNET_CDECL* QuarnetModulCreateEntry)(void);

#if defined(__GNUC__) && defined(__i386__)
/* entry, then the ten arguments at 12(%ebp) to 48(%ebp); the body reads
   them by place, not by name */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
static __attribute__((naked, unused)) int QUARNET_CDECL QuarnetCallModulCreate(QuarnetModulCreateEntry entry, int left,
                                                                               int top, int width, int height,
                                                                               int osType, int language,
                                                                               const char* caption, const char* hint,
                                                                               int supportedOS, int helpNr) {
    __asm__(
        "pushl %ebp\n\t"
        "movl %esp, %ebp\n\t"
        "pushl 24(%ebp)\n\t" /* height: argument 4, pushed first */
        "pushl 28(%ebp)\n\t"
        "pushl 32(%ebp)\n\t"
        "pushl 36(%ebp)\n\t"
        "pushl 40(%ebp)\n\t"
        "pushl 44(%ebp)\n\t"
        "pushl 48(%ebp)\n\t" /* helpNr: argument 10 */
        "movl 12(%ebp), %eax\n\t"
        "movl 16(%ebp), %edx\n\t"
        "movl 20(%ebp), %ecx\n\t"
        "call *8(%ebp)\n\t"
        "movl %ebp, %esp\n\t"
        "popl %ebp\n\t"
        "ret");
}
#pragma GCC diagnostic pop
#elif defined(_MSC_VER) && defined(_M_IX86)
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#endif
static __declspec(naked) int QUARNET_CDECL
    QuarnetCallModulCreate(QuarnetModulCreateEntry entry, int left, int top, int width, int height, int osType,
                           int language, const char* caption, const char* hint, int supportedOS, int helpNr) {
    __asm {
        push ebp
        mov ebp, esp
        push dword ptr [ebp + 24]
        push dword ptr [ebp + 28]
        push dword ptr [ebp + 32]
        push dword ptr [ebp + 36]
        push dword ptr [ebp + 40]
        push dword ptr [ebp + 44]
        push dword ptr [ebp + 48]
        mov eax, [ebp + 12]
        mov edx, [ebp + 16]
        mov ecx, [ebp + 20]
        call dword ptr [ebp + 8]
        mov esp, ebp
        pop ebp
        ret
    }
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#else
#error "quarnet_module.h: ModulCreate needs a 32-bit x86 compiler (GCC, Clang or MSVC)"
#endif

#else
/* Quarnet.so: ModulCreate is a plain C function. */
typedef int (*QuarnetModulCreateProc)(int left, int top, int width, int height, int osType, int language,
                                      const char* caption, const char* hint, int supportedOS, int helpNr);
QUARNET_EXPORT int ModulCreate(int ALeft, int ATop, int AWidth, int AHeight, int AOSType, int ALanguage,
                               const char* ACaption, const char* AHint, int ASupportedOS, int AHelpNr);
#endif

#ifdef __cplusplus
}
#endif

#endif /* QUARNET_MODULE_H */

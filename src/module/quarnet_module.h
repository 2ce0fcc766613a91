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

/* The calling convention, the export marking and ModulCreate, which differ
   between the library's two builds: the header beside this one (the kit's
   is the Windows one). */
#include "quarnet_module_system.h"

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

#ifdef __cplusplus
}
#endif

#endif /* QUARNET_MODULE_H */

/* quarnet_module_system.h: what quarnet_module.h declares differently for
   Quarnet.so (Linux): included by it, not on its own. */
#ifndef QUARNET_MODULE_SYSTEM_H
#define QUARNET_MODULE_SYSTEM_H

#define QUARNET_CDECL
/* The library shows the exports alone (default visibility for them, hidden
   for the rest). */
#if defined(QUARNET_BUILDING_MODULE)
#define QUARNET_EXPORT __attribute__((visibility("default")))
#else
#define QUARNET_EXPORT
#endif

/* Quarnet.so: ModulCreate is a plain C function. */
typedef int (*QuarnetModulCreateProc)(int left, int top, int width, int height, int osType, int language,
                                      const char* caption, const char* hint, int supportedOS, int helpNr);
QUARNET_EXPORT int ModulCreate(int ALeft, int ATop, int AWidth, int AHeight, int AOSType, int ALanguage,
                               const char* ACaption, const char* AHint, int ASupportedOS, int AHelpNr);

#endif

/* quarnet_module_system.h: what quarnet_module.h declares differently for
   Quarnet.dll (32-bit Windows): included by it, not on its own. */
#ifndef QUARNET_MODULE_SYSTEM_H
#define QUARNET_MODULE_SYSTEM_H

/* The exports take the C convention, whatever the host compiler's default. */
#define QUARNET_CDECL __cdecl
#define QUARNET_EXPORT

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

#endif

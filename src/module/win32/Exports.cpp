// The exported names of Quarnet.dll: entry stubs in front of the C bodies.
//
// ModulCreate uses the host's register convention: arguments 1 to 3 in EAX,
// EDX and ECX, arguments 4 to 10 pushed in source order (so argument 10 lies
// next to the return address), 28 bytes removed by the callee. GCC's
// regparm(3) with stdcall would take the stack arguments in the reverse
// order, so the stub pushes them again, in C order, for the body. Every stub
// aligns the stack to 16 bytes for the C++ code behind it: the host
// guarantees only 4. EBX, ESI, EDI and EBP are kept by the bodies (C
// convention) and by the stubs; EAX carries the result, ECX and EDX are
// free in both conventions.

// One stub for an export without arguments.
#define QUARNET_PLAIN_STUB(name)   \
    "    .globl _" #name           \
    "\n"                           \
    "    .def _" #name             \
    "; .scl 2; .type 32; .endef\n" \
    "_" #name                      \
    ":\n"                          \
    "    pushl %ebp\n"             \
    "    movl %esp, %ebp\n"        \
    "    andl $-16, %esp\n"        \
    "    call _Quarnet" #name      \
    "\n"                           \
    "    movl %ebp, %esp\n"        \
    "    popl %ebp\n"              \
    "    ret\n"

asm("    .text\n"
    QUARNET_PLAIN_STUB(ModulNr)
    QUARNET_PLAIN_STUB(ModulSaveChanges)
    QUARNET_PLAIN_STUB(ModulChanged)
    QUARNET_PLAIN_STUB(ModulFree)
    "    .globl _ModulCreate\n"
    "    .def _ModulCreate; .scl 2; .type 32; .endef\n"
    "_ModulCreate:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    // 8 bytes of padding and 10 arguments of 4 bytes: 48, so the call finds
    // the stack aligned to 16.
    "    andl $-16, %esp\n"
    "    subl $8, %esp\n"
    "    pushl 8(%ebp)\n"   // AHelpNr (argument 10, next to the return address)
    "    pushl 12(%ebp)\n"  // ASupportedOS
    "    pushl 16(%ebp)\n"  // AHint
    "    pushl 20(%ebp)\n"  // ACaption
    "    pushl 24(%ebp)\n"  // ALanguage
    "    pushl 28(%ebp)\n"  // AOSType
    "    pushl 32(%ebp)\n"  // AHeight (argument 4, pushed first by the host)
    "    pushl %ecx\n"      // AWidth
    "    pushl %edx\n"      // ATop
    "    pushl %eax\n"      // ALeft
    "    call _QuarnetModulCreate\n"
    "    movl %ebp, %esp\n"
    "    popl %ebp\n"
    "    ret $28\n");

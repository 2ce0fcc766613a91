// What FreeLibrary must leave behind in the host: nothing of the runtimes
// linked into the DLL. Two of them keep something of every load:
//
// - thread-local variables (thread_local, and the C++ runtime's exception
//   state) go through the compiler's emulated TLS, which keeps its blocks
//   under a key of the thread library; the key's lock makes two semaphores
//   and no unload step frees them or the blocks. Here the same two entry
//   points sit on the system's own TLS instead: one slot per load, freed
//   with the blocks of the thread that unloads (other threads free theirs
//   as they end).
// - the thread library keeps a record (a thread handle and an event) for
//   every thread that used it; a thread that ends releases it, but the
//   host's thread outlives the DLL. The last step of the unload releases it
//   as if the thread ended, and the C++ runtime's emergency exception pool.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" {

// The compiler's description of one thread-local variable (libgcc's layout).
struct __emutls_object {
    std::uintptr_t size;
    std::uintptr_t align;
    union {
        std::uintptr_t offset;
        void* ptr;
    } loc;
    void* templ;
};

void* __emutls_get_address(__emutls_object* object);
void __emutls_register_common(__emutls_object* object, std::uintptr_t size, std::uintptr_t align, void* templ);

// winpthreads' thread callback (its entry of the TLS callback table).
extern PIMAGE_TLS_CALLBACK __xl_f;

}  // extern "C"

namespace {

// One thread's blocks: data[i] is variable i+1's block (or null).
struct Blocks {
    std::uintptr_t size;
    void* data[1];
};

SRWLOCK numbering = SRWLOCK_INIT;
std::uintptr_t variables = 0;
DWORD slot = TLS_OUT_OF_INDEXES;
INIT_ONCE slotOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK AllocateSlot(PINIT_ONCE, PVOID, PVOID*) {
    slot = TlsAlloc();
    return slot != TLS_OUT_OF_INDEXES;
}

void* AllocateBlock(const __emutls_object* object) {
    const std::uintptr_t align = object->align > sizeof(void*) ? object->align : sizeof(void*);
    void* raw = std::malloc(object->size + align + sizeof(void*));
    if (raw == nullptr) std::abort();
    auto address = (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + align - 1) & ~(align - 1);
    void* block = reinterpret_cast<void*>(address);
    static_cast<void**>(block)[-1] = raw;
    if (object->templ != nullptr)
        std::memcpy(block, object->templ, object->size);
    else
        std::memset(block, 0, object->size);
    return block;
}

void FreeThreadBlocks() {
    if (slot == TLS_OUT_OF_INDEXES) return;
    auto* blocks = static_cast<Blocks*>(TlsGetValue(slot));
    if (blocks == nullptr) return;
    for (std::uintptr_t i = 0; i < blocks->size; ++i)
        if (blocks->data[i] != nullptr) std::free(static_cast<void**>(blocks->data[i])[-1]);
    std::free(blocks);
    TlsSetValue(slot, nullptr);
}

// Constructed before every other object of the DLL, so destroyed after all
// of them: nothing of the runtimes is used any more.
struct LastOut {
    ~LastOut() {
        FreeThreadBlocks();
        if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
        slot = TLS_OUT_OF_INDEXES;
        __gnu_cxx::__freeres();
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&FreeThreadBlocks), &self);
        if (__xl_f != nullptr) __xl_f(self, DLL_THREAD_DETACH, nullptr);
    }
};
__attribute__((init_priority(101))) LastOut lastOut;

}  // namespace

extern "C" {

void* __emutls_get_address(__emutls_object* object) {
    std::uintptr_t offset = __atomic_load_n(&object->loc.offset, __ATOMIC_ACQUIRE);
    if (offset == 0) {
        AcquireSRWLockExclusive(&numbering);
        offset = object->loc.offset;
        if (offset == 0) {
            offset = ++variables;
            __atomic_store_n(&object->loc.offset, offset, __ATOMIC_RELEASE);
        }
        ReleaseSRWLockExclusive(&numbering);
    }
    if (!InitOnceExecuteOnce(&slotOnce, AllocateSlot, nullptr, nullptr)) std::abort();
    auto* blocks = static_cast<Blocks*>(TlsGetValue(slot));
    if (blocks == nullptr || offset > blocks->size) {
        const std::uintptr_t size = offset + 32;
        auto* grown = static_cast<Blocks*>(std::calloc(1, sizeof(Blocks) + size * sizeof(void*)));
        if (grown == nullptr) std::abort();
        grown->size = size;
        if (blocks != nullptr) {
            std::memcpy(grown->data, blocks->data, blocks->size * sizeof(void*));
            std::free(blocks);
        }
        blocks = grown;
        TlsSetValue(slot, blocks);
    }
    void*& block = blocks->data[offset - 1];
    if (block == nullptr) block = AllocateBlock(object);
    return block;
}

void __emutls_register_common(__emutls_object* object, std::uintptr_t size, std::uintptr_t align, void* templ) {
    if (object->size < size) {
        object->size = size;
        object->templ = nullptr;
    }
    if (object->align < align) object->align = align;
    if (templ != nullptr && size == object->size) object->templ = templ;
}

// A thread that ends frees its blocks (the loader calls every DLL's entry).
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_DETACH) FreeThreadBlocks();
    return TRUE;
}

}  // extern "C"

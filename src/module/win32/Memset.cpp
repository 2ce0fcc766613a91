// memset for everything linked into the DLL (libjpeg above all, which clears
// its coefficient blocks once a block row, a few hundred bytes at a time).
// The system's C runtime under Wine fills byte by byte; this one fills 16
// bytes a store.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

extern "C" __attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memset(void* target, int value,
                                                                                      std::size_t count) {
    auto* p = static_cast<unsigned char*>(target);
    const auto byte = static_cast<unsigned char>(value);
    if (count < 32) {
        // Short fills: a plain loop (kept a loop: the flag above stops the
        // compiler turning it back into a call of this function).
        for (std::size_t i = 0; i < count; ++i) p[i] = byte;
        return target;
    }
    const __m128i v = _mm_set1_epi8(static_cast<char>(byte));
    unsigned char* const end = p + count;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    auto* q = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(p) + 16) & ~std::uintptr_t{15});
    for (; q + 16 <= end; q += 16) _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(end - 16), v);
    return target;
}

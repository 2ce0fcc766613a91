// Picture-sized blocks come from the heap, not from mappings of their own:
// a run allocates and frees such buffers one after the other (file bytes,
// bitmap, reduced bitmap, frame), and a block handed back to the system at
// every free costs all its page faults again at the next allocation.
#include <malloc.h>

namespace {
[[maybe_unused]] const bool HeapTuned = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold the allocator takes
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();
}  // namespace

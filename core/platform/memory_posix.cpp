#include "platform/memory.h"

#include <malloc.h>

namespace vorn {

namespace {
// Buffers from this size on are mapped on their own.
constexpr int own_mapping_bytes = 128 * 1024;
}

void configure_allocator()
{
    // A fixed threshold also turns off the growth of the pools' trim threshold that comes with it.
    ::mallopt(M_MMAP_THRESHOLD, own_mapping_bytes);
}

void release_free_memory()
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's build allocates with the sanitizer's own allocator: the C library's pools hold
    // nothing to give back, and walking them while threads start and end is unsafe there.
#else
    ::malloc_trim(0);
#endif
}

}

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

void release_free_memory() { ::malloc_trim(0); }

}

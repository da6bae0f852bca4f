#include "platform/memory.h"

#include <malloc.h>

namespace vorn {

void configure_allocator()
{
    // A fixed threshold also turns off the growth of the pools' trim threshold that comes with it.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void release_free_memory() { ::malloc_trim(0); }

}

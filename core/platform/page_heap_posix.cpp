#include "platform/page_heap.h"

#include "platform/spawn_support.h"

#include <cstdlib>

namespace vorn {

void collect_page_heap_as_on_smaller_machines()
{
    // The memory (in MB) from which JavaScriptCore takes the machine for a large one; none is.
    constexpr char variable[] = "JSC_aggressiveHeapThresholdInMB";
    if (std::getenv(variable))
        return;
    ::setenv(variable, "1000000000", 1);
    keep_from_children(variable);
}

}

#include "base/verify.h"

#include <cstdio>
#include <cstdlib>

namespace vorn::detail {

void verification_failed(char const* condition, char const* file, int line, char const* function)
{
    // stdio and not the log: the log may be off, and a failed check must always be seen.
    std::fprintf(stderr, "VERIFY(%s) failed at %s:%d in %s\n", condition, file, line, function);
    std::fflush(stderr);
    std::abort();
}

}

#pragma once
// ignore_error(expr, "why"): the one way to drop the outcome of a call on purpose. It names the
// reason beside the call, so every dropped failure is visible in the code and can be searched
// for, where a bare (void) says nothing. The reason must be a string literal.

#include <cstddef>

namespace vorn {

template <typename T, size_t N>
inline void ignore_error(T&& outcome, char const (&why)[N])
{
    static_assert(N > 1, "say why the outcome does not matter");
    static_cast<void>(outcome);
    static_cast<void>(why);
}

}

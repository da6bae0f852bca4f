#pragma once
// VERIFY(condition): a check that stays in every build, release builds included. When it fails the
// program has a bug that would otherwise go on as undefined behaviour (reading the value of a
// failed Result), so it says where on standard error and aborts. Not for conditions that input
// can cause: those are errors, returned as values.

namespace vorn::detail {

[[noreturn]] void verification_failed(char const* condition, char const* file, int line, char const* function);

}

#define VERIFY(condition)                                                                  \
    do {                                                                                   \
        if (__builtin_expect(!(condition), 0))                                             \
            ::vorn::detail::verification_failed(#condition, __FILE__, __LINE__, __func__); \
    } while (false)

/*
 * Checks that run_guarded runs its action and answers false for whatever it throws.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vorn;

TEST(RunGuarded, NoExceptionGoesFurther)
{
    int ran = 0;
    EXPECT_TRUE(run_guarded("plain", [&] { ++ran; }));
    EXPECT_FALSE(run_guarded("throws a standard exception", [&] {
        ++ran;
        throw std::runtime_error("boom");
    }));
    EXPECT_FALSE(run_guarded("throws something else", [&] {
        ++ran;
        throw 42;
    }));
    EXPECT_EQ(ran, 3);
    // noexcept does not evaluate its operand, so nothing is thrown here.
    static_assert(noexcept(run_guarded("checked", [] { throw 1; })));
}

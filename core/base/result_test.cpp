#include "base/ignore_error.h"
#include "base/result.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {

Result<int> failed_number() { return AppError::message("no number"); }
Result<void> failed_step() { return AppError::message("no step"); }

}

// The wrong side of a Result is a bug: the check stops it in release builds too (these tests run
// in the build's own configuration, which defines NDEBUG).
TEST(ResultDeathTest, WrongSideStopsInEveryBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(static_cast<void>(failed_number().value()), "VERIFY\\(has_value\\(\\)\\) failed");
    EXPECT_DEATH(failed_step().value(), "VERIFY\\(has_value\\(\\)\\) failed");
    Result<int> number = 7;
    EXPECT_DEATH(static_cast<void>(number.error()), "VERIFY\\(!has_value\\(\\)\\) failed");
    Result<void> step;
    EXPECT_DEATH(static_cast<void>(step.error()), "VERIFY\\(m_failed\\) failed");
}

TEST(Result, RightSideIsTaken)
{
    Result<int> number = 7;
    EXPECT_EQ(number.value(), 7);
    EXPECT_EQ(failed_number().error().detail, "no number");
    EXPECT_EQ(failed_step().error().detail, "no step");
    EXPECT_EQ(failed_number().value_or(3), 3);
}

TEST(IgnoreError, RunsTheCallOnce)
{
    int calls = 0;
    ignore_error([&] { ++calls; return failed_step(); }(), "counted only");
    ignore_error([&] { ++calls; return failed_number(); }(), "counted only");
    ignore_error([&] { return ++calls; }(), "a plain value is dropped too");
    EXPECT_EQ(calls, 3);
}

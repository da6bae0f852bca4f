/*
 * Checks that the heap threshold is set for this process, withheld from its children, and left
 * alone when the user chose a value. Both cases run the same call and differ only in the state
 * EnvVar prepares.
 */
#include "platform/page_heap.h"
#include "platform/spawn_support.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vorn;

namespace {

constexpr char variable[] = "JSC_aggressiveHeapThresholdInMB";

std::optional<std::string> value()
{
    char const* text = std::getenv(variable);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

bool inherited(std::string const& entry)
{
    // No changes are asked for, so this is the plain environment a child starts with; the whole
    // NAME=value text must match.
    auto entries = environment_with_changes({});
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

}

TEST(PageHeap, SetForTheWebProcessOnlyAndNeverOverTheUsersChoice)
{
    // What is set here is kept from children by name for the rest of this process: the user's own
    // value is looked at first.
    {
        vorn::test::EnvVar users(variable, "4096");
        collect_page_heap_as_on_smaller_machines();
        EXPECT_EQ(value(), "4096") << "what the user set stays";
        EXPECT_TRUE(inherited(std::string(variable) + "=4096")) << "children inherit what the user set";
    }
    {
        vorn::test::EnvVar unset(variable, std::nullopt);
        collect_page_heap_as_on_smaller_machines();
        // Stops the test here when nothing was set, since the next check dereferences the
        // optional.
        ASSERT_TRUE(value());
        // The bound is 536870912, and the 1000000000 that the call sets lies above it.
        EXPECT_GT(std::stoull(*value()), 1024ull * 1024 * 1024 / 2) << "more megabytes than any machine has";
        for (auto const& entry : environment_with_changes({}))
            EXPECT_FALSE(entry.starts_with("JSC_")) << entry << " reaches a child";
    }
}

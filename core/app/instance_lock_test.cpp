#include "app/instance_lock.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(InstanceLock, OneHolderPerDataFolder)
{
    TempDir root;
    auto data = root.path() / "data" / "vorn";
    auto first = acquire_instance_lock(data);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->has_value());
    EXPECT_TRUE(std::filesystem::exists(data / "vorn.lock"));

    // A second start finds it held; another data folder is another program.
    auto second = acquire_instance_lock(data);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->has_value());
    auto other = acquire_instance_lock(root.path() / "other");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->has_value());

    // Once the first lets go, the next start gets it.
    first->reset();
    auto third = acquire_instance_lock(data);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->has_value());

    // A folder that cannot be made is an error, not "already running".
    auto blocked = acquire_instance_lock("/proc/vorn-no-such-folder");
    EXPECT_FALSE(blocked);
}

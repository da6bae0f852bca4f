/*
 * Runs guard_launch several times in a row on an isolated home with a made-up clock, so that
 * launches pile up as they would over real starts. Each test marks 0.1.5 as stable and starts
 * 0.2.0 with a backup folder present, which meets the loop check on the third start. The tests
 * differ in what target returns: a packaged install, an error, or a program outside a package.
 */
#include "crash_guard/launch_guard.h"
#include "crash_guard/launch_records.h"
#include "support/test_env.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

WallTime at(int64_t seconds) { return WallTime {} + std::chrono::seconds(seconds); }

}

TEST(LaunchGuard, TheThirdQuickStartOfANewVersionHandsOverToTheRollback)
{
    IsolatedHome home;
    auto config = home.config() / "vorn";
    fs::create_directories(config / "previous-version");
    ASSERT_TRUE(mark_stable(config, "0.1.5", at(0)));
    auto install = home.temp() / "install";
    fs::create_directories(install / "bin");
    std::ofstream(install / ".vorn-package") << "0.2.0\n";
    int asked = 0;
    // The script waits for a process that has long ended: a start time no process has.
    auto target = [&]() -> Result<RollbackTarget> {
        ++asked;
        return RollbackTarget {install / "bin" / "vorn", ::getpid(), "no such start", home.temp()};
    };
    // These two starts bring the count to 1 and 2, below the limit of 3, so target is not asked.
    EXPECT_FALSE(guard_launch("0.2.0", at(1000), target));
    EXPECT_FALSE(guard_launch("0.2.0", at(1001), target));
    EXPECT_EQ(asked, 0);
    // The third launch within 60 s, after those at 1000 and 1001, completes the loop.
    EXPECT_TRUE(guard_launch("0.2.0", at(1002), target));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fs::exists(config / "rollback-info.json"));
    // With the list gone, the next start counts from one again.
    EXPECT_FALSE(fs::exists(config / "launches.json"));
}

TEST(LaunchGuard, AFailedRollbackLetsTheStartGoOn)
{
    IsolatedHome home;
    auto config = home.config() / "vorn";
    fs::create_directories(config / "previous-version");
    ASSERT_TRUE(mark_stable(config, "0.1.5", at(0)));
    auto target = []() -> Result<RollbackTarget> { return AppError {ErrorKind::InvalidPath, "Cannot find current exe: gone"}; };
    // The third start finds the loop and asks target, whose error must come back as false and not
    // as a started rollback.
    for (int start = 0; start < 3; ++start)
        EXPECT_FALSE(guard_launch("0.2.0", at(1000 + start), target));
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
}

TEST(LaunchGuard, AProgramRunFromABuildTreeOrAnyOtherFolderIsNeverRolledBack)
{
    IsolatedHome home;
    auto config = home.config() / "vorn";
    fs::create_directories(config / "previous-version");
    std::ofstream(config / "previous-version" / "kept") << "backup";
    ASSERT_TRUE(mark_stable(config, "0.1.5", at(0)));
    fs::create_directories(home.temp());
    // A build tree: the program sits in a folder without the package marker.
    auto tree = home.temp() / "build" / "desktop";
    fs::create_directories(tree);
    std::ofstream(tree / "own") << "build";
    auto target = [&]() -> Result<RollbackTarget> { return RollbackTarget {tree / "vorn", ::getpid(), "no such start", home.temp()}; };
    // The third and the fourth start both find the loop, and both must be turned down.
    for (int start = 0; start < 4; ++start)
        EXPECT_FALSE(guard_launch("0.2.0", at(1000 + start), target));
    EXPECT_FALSE(fs::exists(config / "rollback-info.json"));
    EXPECT_TRUE(fs::exists(config / "launches.json"));
    std::vector<fs::path> left;
    for (auto const& entry : fs::directory_iterator(home.temp()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path> {"build"}) << "no rollback script was written";
    // This file was put in the backup alone, so finding it here would mean that the backup was
    // copied over the build tree.
    EXPECT_FALSE(fs::exists(tree / "kept"));
}

/*
 * Drives the launch list, the stable mark, the crash-loop check and the rollback record through
 * real files in a temporary folder, then reads them back as text or through the loaders. Time is
 * passed in as whole seconds since 1970, so the age limits are hit exactly and without waiting.
 * The order of a real start is to record the launch first and then ask for a crash loop, and one
 * test runs that sequence four times. Only the last test uses the real clock and a worker pool.
 */
#include "base/file_io.h"
#include "base/worker_pool.h"
#include "crash_guard/crash_loop.h"
#include "crash_guard/launch_records.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

WallTime at(int64_t seconds) { return WallTime {} + std::chrono::seconds(seconds); }

std::string file_text(std::filesystem::path const& path) { return read_file(path).value_or("<missing>"); }

// The config folder is named but not created, so a test that needs files there makes it first or
// lets the called function do so. temp must stay declared before config, whose initializer reads
// its path.
struct CrashGuardFolder : ::testing::Test {
    TempDir temp;
    std::filesystem::path config = temp.path() / "config" / "vorn";
};

}

TEST_F(CrashGuardFolder, FirstLaunchCreatesTheFolderAndAListOfOne)
{
    ASSERT_TRUE(record_launch(config, "0.1.5", at(1000)));
    EXPECT_EQ(file_text(config / "launches.json"), "[\n  {\n    \"timestamp\": 1000,\n    \"version\": \"0.1.5\"\n  }\n]");
}

TEST_F(CrashGuardFolder, KeepsTheNewestTenLaunchesInOrder)
{
    // Starts at 100 to 110 make eleven entries, one over the limit, so v0 is the one that falls
    // out.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(record_launch(config, "v" + std::to_string(i), at(100 + i)));
    auto entries = load_launches(config);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front(), (LaunchEntry {101, "v1"}));
    EXPECT_EQ(entries.back(), (LaunchEntry {110, "v10"}));
}

TEST_F(CrashGuardFolder, AnUnreadableListIsReadAsEmpty)
{
    std::filesystem::create_directories(config);
    // In turn: a missing version, text that is no JSON, an object instead of a list, a negative
    // time, and a good entry followed by a number. The last shows that one bad element discards
    // the whole list.
    for (auto text : {R"([{"timestamp": 5}])", "not json", R"({"timestamp": 5, "version": "x"})",
             R"([{"timestamp": -5, "version": "x"}])", R"([{"timestamp": 5, "version": "x"}, 7])"}) {
        std::ofstream(config / "launches.json") << text;
        EXPECT_TRUE(load_launches(config).empty()) << text;
    }
    ASSERT_TRUE(record_launch(config, "0.2.0", at(9)));
    EXPECT_EQ(load_launches(config), (std::vector<LaunchEntry> {{9, "0.2.0"}}));
    // Members of a later format are ignored.
    std::ofstream(config / "launches.json") << R"([{"timestamp": 5, "version": "x", "extra": true}])";
    EXPECT_EQ(load_launches(config), (std::vector<LaunchEntry> {{5, "x"}}));
}

TEST_F(CrashGuardFolder, TheJustUpdatedMarkerSkipsOneRecord)
{
    std::filesystem::create_directories(config);
    std::ofstream(config / ".just-updated");
    ASSERT_TRUE(record_launch(config, "0.2.0", at(10)));
    EXPECT_FALSE(std::filesystem::exists(config / ".just-updated"));
    EXPECT_FALSE(std::filesystem::exists(config / "launches.json"));
    ASSERT_TRUE(record_launch(config, "0.2.0", at(11)));
    EXPECT_EQ(load_launches(config).size(), 1u);
}

TEST_F(CrashGuardFolder, AClockBefore1970RecordsZeroAndTheStableMarkKeepsEverything)
{
    ASSERT_TRUE(record_launch(config, "", at(-50)));
    EXPECT_EQ(load_launches(config), (std::vector<LaunchEntry> {{0, ""}}));
    ASSERT_TRUE(save_launches(config, {{1, "a"}, {5000, "b"}}));
    ASSERT_TRUE(mark_stable(config, "", at(-1)));
    EXPECT_EQ(file_text(config / "stable-version.json"), "\"\"");
    EXPECT_EQ(load_launches(config).size(), 2u);
}

TEST_F(CrashGuardFolder, TheStableMarkKeepsOnlyLaunchesOfTheLastTwoMinutes)
{
    // At 1000 the first four ages are 900, 119, 120 and 50 s, and the last entry lies ahead of the
    // clock. An age equal to the limit is already too old, so 880 goes and 881 stays; a future
    // entry is kept.
    ASSERT_TRUE(save_launches(config, {{100, "old"}, {881, "edge"}, {880, "gone"}, {950, "recent"}, {5000, "future"}}));
    ASSERT_TRUE(mark_stable(config, "0.1.5", at(1000)));
    EXPECT_EQ(file_text(config / "stable-version.json"), "\"0.1.5\"");
    EXPECT_EQ(load_launches(config), (std::vector<LaunchEntry> {{881, "edge"}, {950, "recent"}, {5000, "future"}}));
}

TEST_F(CrashGuardFolder, TheCrashLoopWindow)
{
    struct Case {
        char const* name;
        std::vector<LaunchEntry> launches;
        char const* stable; // nullptr: never marked stable
        bool backup;
        bool loop;
    };
    // The window runs back from here: 9950 is 50 s old and counts, 9940 is exactly 60 s old and
    // does not. A loop needs three counted launches, a stable version other than the running one
    // and a backup folder, all at once.
    int64_t now = 10'000;
    std::vector<Case> cases {
        {"two launches within a minute", {{9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.1.5\"", true, false},
        {"three launches within a minute", {{9950, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.1.5\"", true, true},
        {"one of them exactly 60 s old", {{9940, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.1.5\"", true, false},
        {"old version's launches count too", {{9950, "0.1.5"}, {9990, "0.1.5"}, {10'000, "0.2.0"}}, "\"0.1.5\"", true, true},
        {"launches in the future count", {{20'000, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.1.5\"", true, true},
        {"never marked stable", {{9950, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, nullptr, true, false},
        {"stable with a line break", {{9950, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.2.0\"\n", true, false},
        {"stable is the running version", {{9950, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.2.0\"", true, false},
        {"no backup", {{9950, "0.2.0"}, {9990, "0.2.0"}, {10'000, "0.2.0"}}, "\"0.1.5\"", false, false},
    };
    for (auto const& c : cases) {
        TempDir folder;
        auto dir = folder.path();
        ASSERT_TRUE(save_launches(dir, c.launches));
        if (c.stable)
            std::ofstream(dir / "stable-version.json") << c.stable;
        if (c.backup)
            std::filesystem::create_directory(dir / "previous-version");
        auto loop = check_crash_loop(dir, "0.2.0", at(now));
        EXPECT_EQ(loop.has_value(), c.loop) << c.name;
        if (loop) {
            EXPECT_EQ(*loop, (RollbackInfo {"0.2.0", "0.1.5"})) << c.name;
        }
    }
}

TEST_F(CrashGuardFolder, AClockBefore1970CountsEveryLaunchAsRecent)
{
    // These times are far apart, so the loop is found just because no age can be worked out from
    // such a clock.
    ASSERT_TRUE(save_launches(config, {{0, "0.2.0"}, {500, "0.2.0"}, {100'000, "0.2.0"}}));
    std::ofstream(config / "stable-version.json") << "\"0.1.5\"";
    std::filesystem::create_directory(config / "previous-version");
    EXPECT_TRUE(check_crash_loop(config, "0.2.0", at(-10)));
}

TEST_F(CrashGuardFolder, ANewVersionThatFailsAtOnceRollsBackAtItsFourthStart)
{
    std::filesystem::create_directories(config / "previous-version");
    ASSERT_TRUE(mark_stable(config, "0.1.5", at(0)));
    std::ofstream(config / ".just-updated");
    // The first start only consumes the marker. Starts two to four are recorded at 1002, 1003 and
    // 1004, so the third entry, and with it the loop, comes at the fourth start.
    for (int start = 1; start <= 4; ++start) {
        ASSERT_TRUE(record_launch(config, "0.2.0", at(1000 + start)));
        EXPECT_EQ(check_crash_loop(config, "0.2.0", at(1000 + start)).has_value(), start == 4) << start;
    }
}

TEST_F(CrashGuardFolder, TheRollbackRecordIsReportedOnce)
{
    std::filesystem::create_directories(config);
    auto none = take_rollback_info(config);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    ASSERT_TRUE(write_rollback_info(config, {"0.2.0", "0.1.5"}));
    EXPECT_EQ(file_text(config / "rollback-info.json"), "{\n  \"current_version\": \"0.2.0\",\n  \"previous_version\": \"0.1.5\"\n}");
    auto first = take_rollback_info(config);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, (RollbackInfo {"0.2.0", "0.1.5"}));
    auto second = take_rollback_info(config);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
}

TEST_F(CrashGuardFolder, ACorruptRollbackRecordIsDeletedAndReportsNothing)
{
    std::filesystem::create_directories(config);
    // A missing member, cut-off JSON and a list instead of an object each give success with no
    // info, and the file goes so that it is not read again.
    for (auto text : {R"({"current_version": "0.2.0"})", "{", R"(["0.2.0", "0.1.5"])"}) {
        std::ofstream(config / "rollback-info.json") << text;
        auto info = take_rollback_info(config);
        ASSERT_TRUE(info) << text;
        EXPECT_FALSE(*info) << text;
        EXPECT_FALSE(std::filesystem::exists(config / "rollback-info.json")) << text;
    }
}

TEST(MarkStableTask, MarksTheVersionAfterTheDelay)
{
    IsolatedHome home;
    {
        // Leaving this block destroys the pool, and the check below relies on that waiting for the
        // task to finish. The home is made before the pool, so it still stands when the task looks
        // up its folder.
        WorkerPool pool;
        start_mark_stable_task(pool, "0.3.0", 50ms);
    }
    EXPECT_EQ(file_text(home.config() / "vorn" / "stable-version.json"), "\"0.3.0\"");
}

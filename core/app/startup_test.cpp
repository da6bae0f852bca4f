/*
 * Checks create_app_state through its effects on disk and through the error it returns. Each test
 * sets up an IsolatedHome first, since the folders the call works in must be in place before it
 * runs. Between them the tests cover an empty start, the clearing of leftover temporaries, and a
 * data folder that cannot be made.
 */
#include "app/startup.h"
#include "support/test_env.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(Startup, BuildsAnEmptyStateAroundTheDataFolder)
{
    IsolatedHome home;
    auto state = create_app_state();
    ASSERT_TRUE(state) << state.error().shown();
    EXPECT_EQ((*state)->session_manager.data_dir(), home.data() / "vorn");
    EXPECT_TRUE(std::filesystem::is_directory(home.data() / "vorn"));
    EXPECT_TRUE((*state)->agent_list.lock()->empty());
    EXPECT_TRUE((*state)->process_table.lock()->empty());
    EXPECT_TRUE((*state)->chain_map.lock()->empty());
}

TEST(Startup, TemporaryFilesOfInterruptedWritesAreRemoved)
{
    IsolatedHome home;
    auto data = home.data() / "vorn";
    auto config = home.config() / "vorn";
    // The folders must exist before the files: an ofstream creates no parent folder and fails
    // silently, so the absence checks below would pass without proving anything.
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(config);
    std::ofstream(data / "session.json.tmp-Ab12Cd") << "{\"agents\": [";
    std::ofstream(config / "launch.json.tmp-Zz99yy") << "{";
    // The counterexample: a name without the temporary suffix must survive the sweep.
    std::ofstream(data / "notes.txt") << "mine";
    ASSERT_TRUE(create_app_state());
    EXPECT_FALSE(std::filesystem::exists(data / "session.json.tmp-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(config / "launch.json.tmp-Zz99yy"));
    EXPECT_TRUE(std::filesystem::exists(data / "notes.txt"));
}

TEST(Startup, ADataFolderThatCannotBeCreatedIsFatal)
{
    IsolatedHome home;
    // XDG_DATA_HOME below a regular file: the folder can never be created.
    auto blocker = home.home() / "blocker";
    std::filesystem::create_directories(home.home());
    std::ofstream(blocker) << "x";
    EnvVar data("XDG_DATA_HOME", (blocker / "data").string());

    auto state = create_app_state();
    ASSERT_FALSE(state);
    // The diagnostic form carries the kind's name, StaleSession, not the prefix that shown() would
    // put there.
    EXPECT_EQ(session_manager_failure_text(state.error()),
        "Failed to initialize session manager: StaleSession(\"Failed to create data dir: Not a directory (os error 20)\")");
    EXPECT_EQ(fatal_startup_status, 101);
}

#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::LifecycleFixture;
using test::TestRepo;
using test::TestRepoOptions;

// The page calls the clean-up after a restart: a stopped agent's fresh worktree (nothing in it but
// the permissions file Vorn wrote) goes with its branch; the listed agent's stays.
TEST(CleanupOrphanWorktrees, RemovesAStoppedAgentsEmptyWorktreeAndSparesTheListedOne)
{
    LifecycleFixture lifecycle;
    TestRepo repo(TestRepoOptions {.with_remote = true});
    auto listed = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "a"}});
    auto stopped = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "b"}});
    lifecycle.ok("stop_agent", {{"agentId", stopped["id"]}});

    EXPECT_EQ(lifecycle.ok("cleanup_orphan_worktrees", {{"workspacePaths", {repo.dir()}}, {"activeAgentIds", Json::array()}}),
        1);
    EXPECT_TRUE(fs::exists(listed["worktree_path"].get<std::string>()));
    EXPECT_FALSE(fs::exists(stopped["worktree_path"].get<std::string>()));
    auto branches = repo.git({"branch", "--list", "vorn/*", "--format=%(refname:short)"});
    EXPECT_EQ(branches, listed["worktree_branch"].get<std::string>());

    EXPECT_EQ(lifecycle.ok("cleanup_orphan_worktrees", {{"workspacePaths", Json::array()}, {"activeAgentIds", Json::array()}}), 0);
    EXPECT_TRUE(lifecycle.fails("cleanup_orphan_worktrees", {{"workspacePaths", Json::array()}})
                    .starts_with("invalid args `activeAgentIds`"));
}

}
}

#include "worktree/worktree_create.h"

#include "base/file_io.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::TestRepo;
using test::TestRepoOptions;

TEST(CreateAgentWorktree, MakesFolderBranchSettingsAndExcludesTheWorktreesFolder)
{
    IsolatedHome home;
    TestRepo repo;
    StarterNames names;
    RepoLocks locks;
    auto created = create_agent_worktree(locks, repo.path(), "a1", home.data(), names);
    ASSERT_TRUE(created) << created.error().shown();
    EXPECT_EQ(created->folder, repo.path() / ".worktrees" / "vorn" / "elephant");
    EXPECT_EQ(created->branch, "vorn/a1");
    EXPECT_EQ(repo.git_in(created->folder, {"rev-parse", "--abbrev-ref", "HEAD"}), "vorn/a1");
    auto settings = read_file(created->folder / ".claude" / "settings.local.json");
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, claude_settings_content);
    EXPECT_EQ(settings->size(), 88u);
    // The workspace stays clean: the agents' worktrees are not untracked files of the user's, and
    // the worktree's own settings file is not the agent's change.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_EQ(repo.git_in(created->folder, {"status", "--porcelain"}), "");

    // A second creation adds no second exclude line.
    ASSERT_TRUE(create_agent_worktree(locks, repo.path(), "a2", home.data(), names));
    auto exclude = read_file(repo.path() / ".git" / "info" / "exclude");
    ASSERT_TRUE(exclude);
    size_t count = 0;
    for (size_t at = exclude->find(".worktrees/"); at != std::string::npos; at = exclude->find(".worktrees/", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << *exclude;
    // The file git made keeps the mode it had: it is the user's file, only extended.
    EXPECT_EQ(std::filesystem::status(repo.path() / ".git" / "info" / "exclude").permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read
            | std::filesystem::perms::others_read);
}

TEST(CreateAgentWorktree, KeepsAnExistingExcludeLineAndTheUsersContent)
{
    IsolatedHome home;
    TestRepo repo;
    auto exclude_path = repo.path() / ".git" / "info" / "exclude";
    ASSERT_TRUE(write_file_atomic(exclude_path, "*.log\n/.worktrees\n/.claude/settings.local.json"));
    StarterNames names;
    RepoLocks locks;
    ASSERT_TRUE(create_agent_worktree(locks, repo.path(), "a1", home.data(), names));
    EXPECT_EQ(*read_file(exclude_path), "*.log\n/.worktrees\n/.claude/settings.local.json");

    // Only the missing line is added.
    ASSERT_TRUE(write_file_atomic(exclude_path, "/.worktrees"));
    ASSERT_TRUE(create_agent_worktree(locks, repo.path(), "a2", home.data(), names));
    EXPECT_EQ(*read_file(exclude_path),
        "/.worktrees\n# Vorn's per-user agent settings in each worktree.\n.claude/settings.local.json\n");
}

TEST(CreateAgentWorktree, Failures)
{
    IsolatedHome home;
    StarterNames names;
    RepoLocks locks;
    {
        test::TempDir plain;
        auto result = create_agent_worktree(locks, plain.path(), "a1", home.data(), names);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::NotGitRepo);
        EXPECT_EQ(result.error().detail, plain.path().string());
    }
    {
        TestRepo unborn(TestRepoOptions {.initial_commit = false});
        auto result = create_agent_worktree(locks, unborn.path(), "a1", home.data(), names);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().shown().starts_with("Failed to spawn agent process: git worktree add failed: "))
            << result.error().shown();
    }
    {
        // The agent's branch still exists from an earlier life.
        TestRepo repo;
        repo.git({"branch", "vorn/a1"});
        auto result = create_agent_worktree(locks, repo.path(), "a1", home.data(), names);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, ErrorKind::SpawnFailed);
    }
}

TEST(CreateAgentWorktree, WorkspaceThatIsItselfALinkedWorktree)
{
    IsolatedHome home;
    TestRepo repo;
    auto linked = repo.add_worktree("linked", "side");
    StarterNames names;
    RepoLocks locks;
    auto created = create_agent_worktree(locks, linked, "a1", home.data(), names);
    ASSERT_TRUE(created) << created.error().shown();
    EXPECT_TRUE(fs::exists(created->folder / "README.md"));
}

TEST(CreateAgentWorktree, SimultaneousCreationsInOneRepositoryAllGetTheirOwnFolder)
{
    IsolatedHome home;
    TestRepo repo;
    StarterNames names;
    RepoLocks locks;
    // Every name but two is taken, so unserialised creations would collide on those two.
    auto base = repo.path() / ".worktrees" / "vorn";
    fs::create_directories(base);
    for (size_t i = 2; i < starter_name_list.size(); ++i)
        std::ofstream {base / std::string(starter_name_list[i])};
    std::vector<std::future<Result<CreatedWorktree>>> runs;
    for (int i = 0; i < 6; ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            return create_agent_worktree(locks, repo.path(), "agent-" + std::to_string(i), home.data(), names);
        }));
    std::set<fs::path> folders;
    for (auto& run : runs) {
        auto result = run.get();
        ASSERT_TRUE(result) << result.error().shown();
        folders.insert(result->folder);
    }
    EXPECT_EQ(folders.size(), 6u);
}

}
}

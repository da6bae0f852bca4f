#include "worktree/worktree_create.h"

#include "base/file_io.h"
#include "support/test_repo.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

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

// Every file and link below folder with its content, without following links: equal before and
// after means nothing was written there.
std::string folder_fingerprint(fs::path const& folder)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        auto relative = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            entries[relative] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            entries[relative] = *read_file(it->path());
        else
            entries[relative] = "folder";
    }
    std::string text;
    for (auto const& [name, content] : entries)
        text += name + "\n" + content + "\n";
    return text;
}

// A repository can hold links where Vorn writes: committed (.claude in every checkout), or made
// in its own folders (.git/info, .worktrees). Nothing is written through them; the worktree is
// made without what cannot be written safely, or not at all when its own folder would be elsewhere.
TEST(CreateAgentWorktree, LinksInTheRepositoryNeverMakeItWriteOutside)
{
    struct Case {
        std::string name;
        std::string link; // the link's place in the repository
        bool committed;   // the link is part of the repository's tree
        bool worktree_made;
    };
    std::vector<Case> const cases {
        {"claude folder", ".claude", true, true},
        {"git info folder", ".git/info", false, true},
        {"worktrees folder", ".worktrees", false, false},
        {"vorn worktrees folder", ".worktrees/vorn", false, false},
    };
    for (auto const& [name, link, committed, worktree_made] : cases) {
        IsolatedHome home;
        TestRepo repo;
        test::TempDir outside;
        std::ofstream(outside.path() / "settings.local.json") << "the user's own";
        std::ofstream(outside.path() / "exclude") << "*.tmp\n";
        fs::create_directories((repo.path() / link).parent_path());
        fs::remove_all(repo.path() / link);
        fs::create_directory_symlink(outside.path(), repo.path() / link);
        if (committed) {
            repo.git({"add", link});
            repo.git({"commit", "-q", "-m", "link"});
        }
        auto before = folder_fingerprint(outside.path());
        StarterNames names;
        RepoLocks locks;
        auto created = create_agent_worktree(locks, repo.path(), "a1", home.data(), names);
        EXPECT_EQ(folder_fingerprint(outside.path()), before) << name;
        ASSERT_EQ(created.has_value(), worktree_made) << name << ": " << (created ? "" : created.error().shown());
        if (!created) {
            EXPECT_EQ(created.error().kind, ErrorKind::InvalidPath) << name;
            EXPECT_NE(created.error().detail.find("is a link, not a folder"), std::string::npos) << created.error().detail;
            continue;
        }
        EXPECT_EQ(fs::is_symlink(created->folder / ".claude"), committed) << name;
        if (!committed) {
            EXPECT_EQ(*read_file(created->folder / ".claude" / "settings.local.json"), claude_settings_content) << name;
        }
    }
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

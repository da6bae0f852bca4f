#include "worktree/worktree_excludes.h"

#include "base/file_io.h"
#include "support/test_repo.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <future>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::TempDir;
using test::TestRepo;
using test::TestRepoOptions;

size_t occurrences(std::string const& text, std::string const& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(WorkspaceHead, BranchAndExcludeFileFromOneGitRun)
{
    IsolatedHome home;
    TestRepo repo;
    auto linked = repo.add_worktree("linked", "side");
    TestRepo unborn(TestRepoOptions {.initial_commit = false});
    TestRepo detached;
    detached.git({"checkout", "--quiet", "--detach"});
    TempDir plain;
    struct Case {
        fs::path workspace;
        std::optional<std::string> branch;
        std::optional<fs::path> exclude_file;
    };
    for (auto const& c : std::vector<Case> {
             {repo.path(), "main", repo.path() / ".git" / "info" / "exclude"},
             // A linked worktree shares the repository's exclude file.
             {linked, "side", repo.path() / ".git" / "info" / "exclude"},
             {detached.path(), std::nullopt, detached.path() / ".git" / "info" / "exclude"},
             // Without a commit git answers neither; the creation asks for the file itself then.
             {unborn.path(), std::nullopt, std::nullopt},
             {plain.path(), std::nullopt, std::nullopt},
         }) {
        auto head = read_workspace_head(c.workspace);
        EXPECT_EQ(head.branch, c.branch) << c.workspace;
        ASSERT_EQ(head.exclude_file.has_value(), c.exclude_file.has_value()) << c.workspace;
        if (c.exclude_file) {
            EXPECT_EQ(fs::weakly_canonical(*head.exclude_file), fs::weakly_canonical(*c.exclude_file)) << c.workspace;
        }
    }
}

// The repository and a linked worktree of it are two workspaces with one exclude file; spawns into
// both at once must still leave each entry in it once.
TEST(WorktreeExcludes, SimultaneousChecksOfOneFileAddEachEntryOnce)
{
    IsolatedHome home;
    TestRepo repo;
    auto linked = repo.add_worktree("linked", "side");
    auto exclude = repo.path() / ".git" / "info" / "exclude";
    ASSERT_TRUE(write_file_atomic(exclude, "*.log\n"));
    std::vector<std::future<void>> checks;
    for (int i = 0; i < 8; ++i) {
        auto workspace = i % 2 ? linked : repo.path();
        checks.push_back(std::async(std::launch::async, [workspace, i] {
            EXPECT_TRUE(exclude_worktrees_folder(workspace, i % 4 < 2 ? std::nullopt : read_workspace_head(workspace).exclude_file));
        }));
    }
    for (auto& check : checks)
        check.get();
    auto content = read_file(exclude);
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->starts_with("*.log\n")) << *content;
    EXPECT_EQ(occurrences(*content, ".worktrees/\n"), 1u) << *content;
    EXPECT_EQ(occurrences(*content, ".claude/settings.local.json\n"), 1u) << *content;

    // A later change to the file is seen: the entry the user took out comes back.
    ASSERT_TRUE(write_file_atomic(exclude, "*.log\n.claude/settings.local.json\n"));
    EXPECT_TRUE(exclude_worktrees_folder(linked));
    EXPECT_EQ(*read_file(exclude), "*.log\n.claude/settings.local.json\n# Vorn keeps its agents' worktrees here.\n.worktrees/\n");
}

}
}

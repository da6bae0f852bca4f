// The page reads the agents' state every few seconds while the user works with git in the same
// repository: those reads never write an index, so a "git add" of the user's or an agent's never
// meets index.lock.

#include "support/git_agent_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>

using namespace vorn;
using namespace vorn::test;

namespace fs = std::filesystem;

namespace {

// What tells a rewritten index file: git writes a new file and renames it over the old one.
struct IndexStamp {
    ino_t inode = 0;
    int64_t modified_ns = 0;
    bool operator==(IndexStamp const&) const = default;
};

IndexStamp stamp_of(fs::path const& index)
{
    struct stat entry {};
    EXPECT_EQ(::stat(index.c_str(), &entry), 0) << index;
    return {entry.st_ino, int64_t(entry.st_mtim.tv_sec) * 1'000'000'000 + entry.st_mtim.tv_nsec};
}

fs::path index_of(TestRepo const& repo, fs::path const& folder)
{
    return folder / repo.git_in(folder, {"rev-parse", "--git-path", "index"});
}

// The file's modification time moved while its contents stayed: git's porcelain commands would
// refresh the index entry, and write the index for it.
void touch_later(fs::path const& file) { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1)); }

}

TEST(ReadCommands, NeverWriteTheIndexOfTheWorkspaceOrTheWorktree)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.commit_in_agent("a", "README.md", "agent's line\n");
    f.repo.write("notes.txt", "notes\n");
    f.repo.write("README.md", "user's line\n");
    f.repo.commit_all("user edits README");
    // A merge stopped on conflicts: the merge state is read with its fingerprint.
    EXPECT_NE(f.repo.try_git(f.repo.path(), {"merge", "--no-ff", "vorn/a"}).exit_code, 0);
    touch_later(f.repo.path() / "notes.txt");
    touch_later(worktree / "README.md");
    f.repo.write_in(worktree, "loose.txt", "loose\n");

    auto workspace_index = index_of(f.repo, f.repo.path());
    auto worktree_index = index_of(f.repo, worktree);
    auto workspace_before = stamp_of(workspace_index);
    auto worktree_before = stamp_of(worktree_index);
    EXPECT_EQ(f.ok("get_merge_state", {{"agentId", "a"}})["in_progress"], true);
    f.ok("get_diff", {{"agentId", "a"}});
    f.ok("get_unified_diff", Json::object());
    f.ok("get_file_diff", {{"agentId", "a"}, {"filePath", "README.md"}});
    f.ok("get_branch_diff", {{"agentId", "a"}});
    EXPECT_EQ(stamp_of(workspace_index), workspace_before);
    EXPECT_EQ(stamp_of(worktree_index), worktree_before);
}

// The user stages files in a loop while the page asks for the merge state: no "git add" fails.
TEST(ReadCommands, TheMergeStateBesideTheUsersGitAddNeverTakesTheIndexLock)
{
    GitAgentFixture f;
    f.add_agent("a");
    f.commit_in_agent("a", "README.md", "agent's line\n");
    f.repo.write("README.md", "user's line\n");
    f.repo.commit_all("user edits README");
    EXPECT_NE(f.repo.try_git(f.repo.path(), {"merge", "--no-ff", "vorn/a"}).exit_code, 0);
    for (int i = 0; i < 20; ++i)
        f.repo.write("tracked-" + std::to_string(i) + ".txt", "x\n");

    std::atomic<bool> adding {true};
    auto reads = std::async(std::launch::async, [&] {
        int count = 0;
        while (adding || count < 10) {
            auto state = f.app.call("get_merge_state", {{"agentId", "a"}});
            EXPECT_TRUE(state.ok) << state.error_text();
            ++count;
        }
        return count;
    });
    for (int i = 0; i < 20; ++i) {
        // Every file's time moves, so each read would find entries to refresh.
        for (int j = 0; j < 20; ++j)
            touch_later(f.repo.path() / ("tracked-" + std::to_string(j) + ".txt"));
        auto added = f.repo.try_git(f.repo.path(), {"add", "tracked-" + std::to_string(i) + ".txt"});
        EXPECT_EQ(added.exit_code, 0) << added.stderr_text;
    }
    adding = false;
    EXPECT_GE(reads.get(), 10);
}

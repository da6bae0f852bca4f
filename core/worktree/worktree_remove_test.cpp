/*
 * Exercises removal, branch deletion and the worktree checks by running git on a repository that
 * each test sets up for itself. The tests repeat a call or add a commit to move from one outcome
 * to the other, so the order of steps within a test matters.
 */
#include "worktree/worktree_remove.h"

#include "support/test_repo.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::TestRepo;

TEST(RemoveWorktree, RemovesFromTheWorkspaceAndReportsAMissingFolder)
{
    IsolatedHome home;
    TestRepo repo;
    auto worktree = repo.add_worktree("elephant", "vorn/a1");
    // An uncommitted file would make a plain "git worktree remove" refuse; the removal succeeds
    // because of --force.
    repo.write_in(worktree, "dirty.txt", "uncommitted\n");
    ASSERT_TRUE(remove_worktree(worktree, repo.path()));
    EXPECT_FALSE(fs::exists(worktree));
    EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find("elephant"), std::string::npos);

    auto gone = remove_worktree(worktree, repo.path());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().shown(), "Worktree directory missing: " + worktree.string());
}

TEST(DeleteBranch, DeletesAndToleratesAMissingBranch)
{
    IsolatedHome home;
    TestRepo repo;
    repo.git({"branch", "vorn/a1"});
    EXPECT_TRUE(delete_branch(repo.path(), "vorn/a1"));
    // The branch is already gone here, so git's "not found" message is what makes this a success.
    EXPECT_TRUE(delete_branch(repo.path(), "vorn/a1"));
    // Git refuses to delete a checked-out branch even with -D, which must come back as an error.
    auto current = delete_branch(repo.path(), "main");
    EXPECT_FALSE(current);
}

TEST(WorktreeChecks, LinkedWorktreesAndMergedBranches)
{
    IsolatedHome home;
    TestRepo repo;
    auto linked = repo.add_worktree("elephant", "vorn/a1");
    EXPECT_TRUE(is_linked_worktree_of(repo.path(), linked));
    EXPECT_FALSE(is_linked_worktree_of(repo.path(), repo.path()));
    EXPECT_FALSE(is_linked_worktree_of(repo.path(), repo.path() / ".worktrees" / "vorn" / "other"));

    // The new branch has no commit of its own: main..vorn/a1 is empty, and main contains its tip.
    EXPECT_TRUE(branch_merged_into(repo.path(), "vorn/a1", "main"));
    EXPECT_TRUE(branch_contained_elsewhere(repo.path(), "vorn/a1"));
    // One commit on the linked worktree's branch flips both answers, since no other branch reaches
    // it.
    repo.write_in(linked, "work.txt", "work\n");
    repo.commit_all_in(linked, "Agent work");
    EXPECT_FALSE(branch_merged_into(repo.path(), "vorn/a1", "main"));
    EXPECT_FALSE(branch_contained_elsewhere(repo.path(), "vorn/a1"));
    EXPECT_FALSE(branch_merged_into(repo.path(), "vorn/a1", "no-such-branch"));
}

}
}

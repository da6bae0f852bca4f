/*
 * Checks the remote branch diff against real repositories built for each test. The list and file
 * helpers run the calls in their needed order: the range is chosen first, then handed to the
 * listing or the single-file diff. The cases cover a remote that is ahead, branches that have
 * diverged, targets that cannot be used and folders that are missing. Where the listing and the
 * file diff answer a failure differently, both answers are checked side by side.
 */
#include "git_ops/remote_branch_diff.h"

#include "support/git_printers.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using S = FileChangeStatus;

namespace {

// TRY hands back a refused target as the error, so such a target never gets as far as the listing.
Result<WorktreeDiff> list(std::string const& workspace, std::optional<std::string> target)
{
    auto range = TRY(choose_remote_branch_range(workspace, target));
    return remote_branch_changes(workspace, range);
}

Result<std::string> file(std::string const& workspace, std::string const& path, std::optional<std::string> target)
{
    auto range = TRY(choose_remote_branch_range(workspace, target));
    return remote_branch_file_diff(workspace, path, range);
}

}

TEST(RemoteBranchDiff, LocalBranchAgainstItsRemoteCopy)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    repo.push_from_clone("elsewhere", {{"README.md", "hello\nfrom remote\n"}, {"remote.txt", "r\n"}}, "remote work");
    // The push changed only the remote. The fetch moves origin/main here while local main stays
    // behind, which gives the range something to show.
    repo.git({"fetch", "--quiet"});
    repo.git({"remote", "set-head", "origin", "main"});

    auto diff = list(repo.dir(), std::nullopt);
    ASSERT_TRUE(diff) << diff.error().shown();
    EXPECT_EQ(diff->agent_id, "");
    EXPECT_EQ(diff->worktree_path, repo.dir());
    EXPECT_EQ(diff->changes, (std::vector<FileChange> {{"README.md", 1, 0, S::Modified}, {"remote.txt", 1, 0, S::Added}}));
    // One added line in README.md and one in remote.txt: 1 + 1 = 2.
    EXPECT_EQ(diff->total_insertions, 2u);

    auto text = file(repo.dir(), "README.md", std::string("main"));
    ASSERT_TRUE(text);
    // A line break is added to the helper's text because the diff must keep its final one.
    EXPECT_EQ(*text, repo.git({"diff", "main...origin/main", "--", "README.md"}) + "\n");

    // At the same commit: nothing listed; the file command shows the workspace copy whole.
    repo.git({"merge", "--quiet", "--ff-only", "origin/main"});
    EXPECT_TRUE(list(repo.dir(), std::string("main"))->changes.empty());
    EXPECT_TRUE(file(repo.dir(), "remote.txt", std::nullopt)->starts_with("diff --git a/remote.txt b/remote.txt\nnew file mode"));
    // With no workspace copy to show either, the answer is an empty text and no error.
    EXPECT_EQ(*file(repo.dir(), "absent.txt", std::nullopt), "");
}

TEST(RemoteBranchDiff, GitFailures)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // An empty target gives "..origin/", which git refuses.
    EXPECT_TRUE(list(repo.dir(), std::string(""))->changes.empty());
    // The same target that gave an empty list above is an error here, with git's own text in it.
    auto empty_target = file(repo.dir(), "README.md", std::string(""));
    ASSERT_FALSE(empty_target);
    EXPECT_TRUE(empty_target.error().shown().starts_with("Failed to spawn agent process: git diff failed: fatal:"))
        << empty_target.error().shown();
    EXPECT_FALSE(empty_target.error().shown().ends_with("\n"));

    // No remote: "main" against "origin/main", which does not exist.
    TestRepo lonely;
    RecordingGit recorder;
    auto lonely_list = list(lonely.dir(), std::nullopt);
    ASSERT_TRUE(lonely_list);
    EXPECT_TRUE(lonely_list->changes.empty());
    // The last recorded run is the listing itself. Its whole argument list is compared, so a
    // changed option or range fails here.
    EXPECT_EQ(recorder.argument_lists().back(), (std::vector<std::string> {"diff", "-z", "--raw", "--numstat", "-M", "main...origin/main"}));
    EXPECT_TRUE(file(lonely.dir(), "README.md", std::nullopt).error().detail.starts_with("git diff failed: "));

    // This folder is never created. Unlike a failing git run, which lists as empty, it must be an
    // error from both calls.
    auto gone = (repo.path() / "gone").string();
    EXPECT_EQ(list(gone, std::nullopt).error().shown(), "Worktree directory missing: " + gone);
    EXPECT_EQ(file(gone, "x", std::nullopt).error().shown(), "Worktree directory missing: " + gone);
}

TEST(RemoteBranchDiff, TargetThatLooksLikeAnOptionIsRefusedBeforeGit)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    RecordingGit recorder;
    // The range begins with the target, so git diff would take this one as its --output option and
    // write a file.
    auto refused = list(repo.dir(), std::string("--output=/tmp/x"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().shown(), "Invalid path: Invalid branch name: --output=/tmp/x");
    EXPECT_EQ(file(repo.dir(), "README.md", std::string("-x")).error().shown(), "Invalid path: Invalid branch name: -x");
    EXPECT_TRUE(recorder.calls().empty());
}

TEST(RemoteBranchDiff, OnlyWhatTheRemoteHasThatTheLocalBranchLacks)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    repo.push_from_clone("other", {{"remote-only.txt", "r\n"}}, "remote");
    repo.git({"fetch", "--quiet"});
    // Now each side has a commit the other lacks. Comparing the two tips directly would also list
    // local-only.txt, as deleted with 3 lines; from the merge base only the remote's file appears.
    repo.write("local-only.txt", "l\n1\n2\n");
    repo.commit_all("local");

    auto range = choose_remote_branch_range(repo.dir(), std::nullopt);
    ASSERT_TRUE(range);
    auto listed = remote_branch_changes(repo.dir(), *range);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->changes, (std::vector<FileChange> {{"remote-only.txt", 1, 0, S::Added}}));
    auto shown = remote_branch_file_diff(repo.dir(), "remote-only.txt", *range);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, repo.git({"diff", "--no-color", "main...origin/main", "--", "remote-only.txt"}) + "\n");
}

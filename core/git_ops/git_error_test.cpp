#include "git_ops/git_error.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(ClassifyGitError, RealGitTextsPickTheirKind)
{
    struct Case {
        std::string text;
        ErrorKind kind;
    };
    std::vector<Case> const cases {
        {"fatal: Unable to create '/repo/.git/index.lock': File exists.\n\nAnother git process seems to be running "
         "in this repository, e.g.\nan editor opened by 'git commit'.\n",
            ErrorKind::GitLocked},
        {"error: cannot lock ref 'refs/heads/main': 'refs/heads/main.lock' is locked\n", ErrorKind::GitLocked},
        {"error: unable to write file .git/objects/ab/cdef: No space left on device\n", ErrorKind::DiskFull},
        {"fatal: not a git repository (or any of the parent directories): .git\n", ErrorKind::NotGitRepo},
        {"FATAL: NOT A GIT REPOSITORY (OR ANY OF THE PARENT DIRECTORIES): .GIT\n", ErrorKind::NotGitRepo},
        {"Auto-merging a\nCONFLICT (content): Merge conflict in a\nAutomatic merge failed; fix conflicts and then "
         "commit the result.\n",
            ErrorKind::MergeConflict},
        {"CONFLICT (modify/delete): a deleted in HEAD and modified in x; cannot merge\n", ErrorKind::MergeConflict},
        {"On branch main\nnothing to commit, working tree clean\n", ErrorKind::NothingToCommit},
        {"nothing added to commit but untracked files present (use \"git add\" to track)\n", ErrorKind::NothingToCommit},
        {"To /tmp/b.git\n ! [rejected]        HEAD -> main (fetch first)\nerror: failed to push some refs to "
         "'/tmp/b.git'\n",
            ErrorKind::PushRejected},
        {"hint: Updates were rejected because the tip of your current branch is behind (non-fast-forward)\n",
            ErrorKind::PushRejected},
        {"error: pathspec 'x' did not match any file(s) known to git\nfatal: branch 'x' does not exist\n",
            ErrorKind::BranchNotFound},
        {"fatal: ambiguous argument 'nope': unknown revision or path not in the working tree.\n",
            ErrorKind::BranchNotFound},
        {"fatal: bad revision 'HEAD..origin/x'\n", ErrorKind::BranchNotFound},
        {"fatal: You are already merging; finish it first\n", ErrorKind::MergeInProgress},
        {"error: No such remote: 'nope'\n", ErrorKind::NoRemote},
        {"fatal: No configured remote for the current branch.\n", ErrorKind::NoRemote},
        {"error: Your local changes to the following files would be overwritten by merge:\n\ta\nPlease commit your "
         "changes or stash them before you merge.\nAborting\n",
            ErrorKind::DirtyWorktree},
        {"error: cannot pull with rebase: You have unstaged changes.\nerror: please commit or stash them; "
         "uncommitted changes\n",
            ErrorKind::DirtyWorktree},
        {"fatal: working tree is dirty\n", ErrorKind::DirtyWorktree},
        // Earlier rows win.
        {"! [rejected] main\nCONFLICT (content): Merge conflict in f\n", ErrorKind::MergeConflict},
        {"fatal: index.lock exists; not a git repository? rejected\n", ErrorKind::GitLocked},
        // "conflict" and "merge" anywhere, in either order.
        {"merge stopped: conflict in x", ErrorKind::MergeConflict},
        // A KELVIN SIGN lower-cases to "k", so the word still matches.
        {"ref is loc\xE2\x84\xAA" "ed", ErrorKind::GitLocked},
    };
    for (auto const& c : cases) {
        auto error = classify_git_error(c.text);
        EXPECT_EQ(error.kind, c.kind) << c.text;
        // The text is carried unchanged: not trimmed, not lower-cased.
        EXPECT_EQ(error.detail, c.text);
    }
}

TEST(ClassifyGitError, UnknownTextsFallBackToSpawnFailed)
{
    for (std::string text : {"", "fatal: pathspec 'nofile' did not match any files\n",
             "fatal: 'nope' does not appear to be a git repository\n"}) {
        auto error = classify_git_error(text);
        EXPECT_EQ(error.kind, ErrorKind::SpawnFailed) << text;
        EXPECT_EQ(error.detail, "Git error: " + text);
    }
    EXPECT_EQ(classify_git_error("").shown(), "Failed to spawn agent process: Git error: ");
}

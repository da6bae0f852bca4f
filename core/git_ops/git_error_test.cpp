/*
 * Holds git's error texts against the kinds and the readable forms that the two functions make of
 * them. Two tests run texts through classify_git_error: one for texts that match a rule and keep
 * their wording, one for texts that match none and gain a prefix. The third passes a run's
 * arguments together with a message to with_arguments_shown and compares the whole rewritten
 * message.
 */
#include "git_ops/git_error.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(ClassifyGitError, RealGitTextsPickTheirKind)
{
    struct Case {
        std::string text;
        ErrorKind kind;
    };
    // Some rows match in one place only: the ref lock by "is locked", the modify/delete conflict
    // by "conflict" and "merge" apart from each other, and the missing branch by its second line,
    // since the pathspec line fits no rule. The "overwritten by merge" row holds "merge" but no
    // "conflict", so it gets past the merge conflict rule and reaches DirtyWorktree.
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
        {"ref is loc\xE2\x84\xAA"
         "ed",
            ErrorKind::GitLocked},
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
    // The last text comes close to a rule without matching: "does not appear to be a git
    // repository" lacks the unbroken words "not a git repository". The loop variable is a
    // std::string so that "Git error: " + text joins strings.
    for (std::string text : {"", "fatal: pathspec 'nofile' did not match any files\n",
             "fatal: 'nope' does not appear to be a git repository\n"}) {
        auto error = classify_git_error(text);
        EXPECT_EQ(error.kind, ErrorKind::SpawnFailed) << text;
        EXPECT_EQ(error.detail, "Git error: " + text);
    }
    // shown() puts the kind's own words first, so an empty text leaves the two prefixes and the
    // space after the colon.
    EXPECT_EQ(classify_git_error("").shown(), "Failed to spawn agent process: Git error: ");
}

TEST(WithArgumentsShown, AnArgumentGitRepeatsIsCutAndEscapedWhereverItAppears)
{
    std::string const long_branch = "origin/" + std::string(200, 'n');
    // Seven characters of "origin/" and 93 more make the 100 that an ordinary argument may show
    // before the ellipsis.
    std::string const shown_branch = "origin/" + std::string(93, 'n') + "\u2026";
    std::string const long_path = "deep/" + std::string(1200, 'p');
    // A path may show 1000 characters: 5 + 995.
    std::string const shown_long_path = "deep/" + std::string(995, 'p') + "\u2026";
    // 306 characters: too long for an ordinary argument, short enough for a path, so the result
    // tells which limit was used.
    std::string const absolute = "/home/" + std::string(300, 'w');
    struct Case {
        std::string name;
        // The whole list matters, because only what follows "--" or starts with "/" gets a path's
        // length.
        std::vector<std::string> arguments;
        std::string text;
        std::string expected;
    };
    // In the "..HEAD" row the cut falls inside the run of n, so "..HEAD" disappears with the rest
    // of the argument, both times. The message cut short holds 150 of the branch's 207 characters;
    // the first 100 are enough to find it. In the line break row only the break inside the
    // argument is escaped, and git's own line ends stay.
    std::vector<Case> const cases {
        {"plain arguments are left as git wrote them", {"diff", "main", "--", "a b.txt"},
            "fatal: bad revision 'main'\n", "fatal: bad revision 'main'\n"},
        {"a line break repeated as given", {"push", "-u", "origin", "a\nb"},
            "error: src refspec a\nb does not match any\nerror: failed to push some refs\n",
            "error: src refspec a\\nb does not match any\nerror: failed to push some refs\n"},
        {"control characters git turned into ?", {"push", "origin", "x\x1b[31m\x7f"},
            "fatal: invalid refspec 'x?[31m?'\n", "fatal: invalid refspec 'x\\u{1b}[31m\\u{7f}'\n"},
        {"a long argument, every time it appears", {"log", long_branch + "..HEAD"},
            "fatal: ambiguous argument '" + long_branch + "..HEAD': unknown revision\nuse '" + long_branch + "..HEAD'\n",
            "fatal: ambiguous argument '" + shown_branch + "': unknown revision\nuse '" + shown_branch + "'\n"},
        {"a long argument in a message git cut short", {"log", long_branch},
            "fatal: ambiguous argument '" + long_branch.substr(0, 150), "fatal: ambiguous argument '" + shown_branch},
        {"paths after -- keep a path's length", {"show", "--", long_path},
            "fatal: path '" + long_path + "' does not exist\n", "fatal: path '" + shown_long_path + "' does not exist\n"},
        {"an absolute path is a path", {"worktree", "add", absolute}, "fatal: '" + absolute + "' already exists\n",
            "fatal: '" + absolute + "' already exists\n"},
        {"an argument git did not repeat", {"push", "origin", std::string(500, 'z')}, "fatal: no remote\n",
            "fatal: no remote\n"},
    };
    for (auto const& test : cases)
        EXPECT_EQ(with_arguments_shown(test.text, test.arguments), test.expected) << test.name;
}

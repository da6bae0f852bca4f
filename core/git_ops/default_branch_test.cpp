/*
 * Checks the choice of remote on plain text and the choice of default branch on real repositories.
 * Each repository is arranged so that the earlier sources give no answer and the one under test
 * has to decide: the known remote HEAD, the remote's own reply, main or master, then the
 * checked-out branch. The last test covers the errors that are passed on when no remote can be
 * picked.
 */
#include "git_ops/default_branch.h"

#include "support/test_repo.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

TEST(DefaultRemote, OriginWinsElseTheFirstListed)
{
    struct Case {
        std::string listing;
        std::optional<std::string> remote;
    };
    // "origin-old" shows that a name merely starting with "origin" gets no preference as such, and
    // that the carriage return is not part of the name.
    std::vector<Case> const cases {
        {"upstream\norigin", "origin"},
        {"origin\nupstream", "origin"},
        {"fork\nupstream", "fork"},
        {"origin-old\r\nzeta", "origin-old"},
        {"", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(choose_remote(c.listing), c.remote) << c.listing;
}

TEST(DefaultBranch, RemoteHeadThenMainThenMasterThenTheBranchTheFolderIsOn)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // A clone knows the remote's HEAD; point it at another branch.
    repo.git({"push", "--quiet", "origin", "main:develop"});
    // set-head needs a local origin/develop, which the push just before has created.
    repo.git({"remote", "set-head", "origin", "develop"});
    EXPECT_EQ(*resolve_default_branch(repo.path()), "develop");
    // A branch name with a slash must come back whole, not cut at its last part.
    repo.git({"push", "--quiet", "origin", "main:release/1.0"});
    repo.git({"remote", "set-head", "origin", "release/1.0"});
    EXPECT_EQ(*resolve_default_branch(repo.path()), "release/1.0");

    // A remote added by hand has no HEAD reference: the remote is asked for its HEAD; a remote
    // whose HEAD names no branch it has leaves the candidates to decide, then the folder's branch
    // (never a "main" that does not exist), and "main" only on a detached HEAD.
    struct Case {
        std::vector<std::string> branches;
        std::string expected;
        // The branch to check out, or "--detach" to leave HEAD on no branch.
        std::string on = "main";
    };
    // The three trunk cases push the same branch and differ only in what is checked out, so the
    // expected value follows the folder, not the remote.
    std::vector<Case> const cases {
        {{"master"}, "master"},
        {{"master", "main"}, "main"},
        {{"trunk"}, "trunk", "trunk"},
        {{"trunk"}, "feature", "feature"},
        {{"trunk"}, "main", "--detach"},
    };
    int count = 0;
    for (auto const& c : cases) {
        auto bare = repo.make_bare("hand-" + std::to_string(++count) + ".git");
        // HEAD points at a branch that is never pushed, so the remote has no HEAD to report.
        repo.git_in(bare, {"symbolic-ref", "HEAD", "refs/heads/nowhere"});
        TestRepo other;
        other.git({"remote", "add", "origin", bare.string()});
        for (auto const& branch : c.branches)
            other.git({"push", "--quiet", "origin", "main:" + branch});
        other.git({"fetch", "--quiet", "origin"});
        if (c.on == "--detach")
            other.git({"checkout", "--quiet", "--detach"});
        else if (c.on != "main")
            other.git({"checkout", "--quiet", "-b", c.on});
        EXPECT_EQ(*resolve_default_branch(other.path()), c.expected) << count;
    }
}

TEST(DefaultBranch, AsksTheRemoteForItsHeadWhenTheRepositoryDoesNotKnowIt)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    auto bare = repo.make_bare("trunk.git");
    TestRepo other;
    other.git({"checkout", "-q", "-b", "trunk"});
    other.git({"remote", "add", "origin", bare.string()});
    // The remote gets feature as well, and the folder is on feature. The fallback to the current
    // branch would therefore answer "feature", and only the remote's HEAD can give "trunk".
    other.git({"push", "--quiet", "origin", "trunk", "trunk:feature"});
    other.git({"checkout", "-q", "-b", "feature"});
    repo.git_in(bare, {"symbolic-ref", "HEAD", "refs/heads/trunk"});
    EXPECT_EQ(*resolve_default_branch(other.path()), "trunk");

    // The second line carries an object id instead of a reference, so alone it names no branch.
    EXPECT_EQ(remote_head_branch("ref: refs/heads/trunk\tHEAD\nabc\tHEAD\n"), "trunk");
    EXPECT_EQ(remote_head_branch("abc\tHEAD\n"), std::nullopt);
}

TEST(DefaultBranch, WithoutRemoteOrRepository)
{
    IsolatedHome home;
    TestRepo repo;
    auto none = resolve_default_branch(repo.path());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().shown(), "No remote configured: No remote configured for this repository");
    // A folder outside a repository fails already at "git remote", and that error arrives
    // unchanged instead of NoRemote.
    TempDir plain;
    auto outside = resolve_default_branch(plain.path());
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, ErrorKind::NotGitRepo);
    EXPECT_TRUE(outside.error().shown().starts_with("Not a git repository: fatal: not a git repository"));
}

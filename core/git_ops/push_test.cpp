/*
 * Pushes from real repositories to bare ones and compares the refs on both sides. The tests cover
 * the default choice of remote and branch, a push the remote refuses, names that must be turned
 * away before anything is pushed, and a remote that hangs. Where the exact git commands matter, a
 * recorder captures them, so a test can also prove that git was not started at all.
 */
#include "git_ops/push.h"
#include "git_ops/repo_locks.h"
#include "support/forge_support.h"
#include "support/test_repo.h"

#include <cctype>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <shared_mutex>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

TEST(PushWithUpstream, PushesTheCurrentBranchAndSetsItsUpstream)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    repo.git({"checkout", "-q", "-b", "feature"});
    repo.write("a.txt", "a\n");
    auto head = repo.commit_all("feature work");

    auto pushed = push_with_upstream(repo.path(), std::nullopt, std::nullopt);
    ASSERT_TRUE(pushed) << pushed.error().shown();
    EXPECT_EQ(to_json(*pushed), parse_json(R"({"success":true,"remote":"origin","branch":"feature","error":null})").value());
    // Read from the bare repository itself, so this shows that the commit arrived and not just
    // that git reported success.
    EXPECT_EQ(repo.git_in(repo.remote(), {"rev-parse", "feature"}), head);
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "feature@{u}"}), "origin/feature");
}

TEST(PushWithUpstream, ARefusedPushIsAResultWithGitsTextNotAnError)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    repo.push_from_clone("other", {{"b.txt", "theirs\n"}}, "theirs");
    // After the fetch git knows the remote commit that main lacks and calls the refusal
    // "non-fast-forward"; without it the text would be "fetch first".
    repo.git({"fetch", "-q"});
    repo.write("b.txt", "ours\n");
    repo.commit_all("ours");

    auto pushed = push_with_upstream(repo.path(), std::string("main"), std::string("origin"));
    ASSERT_TRUE(pushed) << pushed.error().shown();
    EXPECT_FALSE(pushed->success);
    ASSERT_TRUE(pushed->error);
    EXPECT_NE(pushed->error->find("non-fast-forward"), std::string::npos) << *pushed->error;
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(pushed->error->back()))); // trimmed

    // The same refusal becomes an error here, so a caller cannot go on by overlooking a success
    // flag.
    auto stopped = push_for_pull_request(repo.path(), "main");
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, ErrorKind::PushRejected);
    EXPECT_TRUE(stopped.error().shown().starts_with("Push rejected: ")) << stopped.error().shown();
}

TEST(PushWithUpstream, RemoteChoiceAndTheNamesGitWouldReadAsOptions)
{
    IsolatedHome home;
    // Made without a remote, so the first push has nothing to default to and fails before git push
    // runs.
    TestRepo repo;
    auto none = push_with_upstream(repo.path(), std::nullopt, std::nullopt);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().shown(), "No remote configured: No remote configured for this repository");

    // Without "origin" the first remote git lists (alphabetical) is pushed to.
    auto zeta = repo.make_bare("zeta.git");
    auto alpha = repo.make_bare("alpha.git");
    // zeta is added first, so choosing alpha below cannot come from the order of adding.
    repo.git({"remote", "add", "zeta", zeta.string()});
    repo.git({"remote", "add", "alpha", alpha.string()});
    RecordingGit recording;
    auto pushed = push_with_upstream(repo.path(), std::nullopt, std::nullopt);
    ASSERT_TRUE(pushed) << pushed.error().shown();
    auto calls = recording.calls();
    EXPECT_TRUE(pushed->success);
    EXPECT_EQ(pushed->remote, "alpha");
    EXPECT_EQ(repo.git_in(alpha, {"rev-parse", "main"}), repo.git({"rev-parse", "main"}));

    // Nothing can prompt: no terminal prompt, stdin from /dev/null.
    ASSERT_FALSE(calls.empty());
    // The push is the last call; the ones before it look up the remote and the branch.
    EXPECT_EQ(calls.back().arguments, (std::vector<std::string> {"push", "-u", "alpha", "refs/heads/main:refs/heads/main"}));
    EXPECT_EQ(calls.back().prompt, "0");
    EXPECT_EQ(calls.back().stdin_target, "/dev/null");

    // With both names given, git only checks them before the push.
    recording.clear();
    // The recorded list is compared whole, so an extra lookup of the default remote or the current
    // branch would fail the test.
    ASSERT_TRUE(push_with_upstream(repo.path(), std::string("main"), std::string("zeta")));
    EXPECT_EQ(recording.argument_lists(),
        (std::vector<std::vector<std::string>> {{"check-ref-format", "--branch", "main"}, {"remote"},
            {"push", "-u", "zeta", "refs/heads/main:refs/heads/main"}}));

    recording.clear();
    // The second pair has a good branch and a bad remote. It leaves no call only because both
    // arguments are tested before check_branch_name starts git.
    for (auto [branch, remote] : std::vector<std::pair<std::string, std::string>> {{"--delete", "zeta"}, {"main", "--exec=x"}}) {
        auto refused = push_with_upstream(repo.path(), branch, remote);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::InvalidPath);
    }
    EXPECT_TRUE(recording.calls().empty());
}

TEST(PushWithUpstream, NamesThatAreNoBranchOrNoConfiguredRemoteMoveNoRemoteRef)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // Gives the remote a branch x, so that ":x" would have something to delete and
    // "main:refs/heads/x" something to write to.
    repo.git({"push", "-q", "origin", "main:refs/heads/x"});
    // Local main is rewritten: only a forced push could put it over the remote's.
    repo.git({"commit", "-q", "--amend", "-m", "rewritten"});
    // Leaving main for a makes "@{-1}" stand for main, a name that git can resolve but the check
    // must still refuse.
    repo.git({"checkout", "-q", "-b", "a"});
    repo.write("a.txt", "a\n");
    repo.commit_all("a");
    // Never added as a remote, so it has to stay without refs even when its path or file address
    // is given.
    auto other = repo.make_bare("other.git");
    auto refs = [&] { return repo.git_in(repo.remote(), {"for-each-ref", "--format=%(refname) %(objectname)"}); };
    // Taken after the setup push; each refused case must leave the remote's names and ids exactly
    // like this.
    auto before = refs();

    struct Case {
        std::optional<std::string> branch;
        std::optional<std::string> remote;
        std::string text;
    };
    // The cases without a remote fail on the branch name, which is checked before a default remote
    // is looked up.
    std::vector<Case> const cases {
        {"+main", "origin", "Invalid path: Invalid branch name: +main"},
        {":x", "origin", "Invalid path: Invalid branch name: :x"},
        {"main:refs/heads/x", "origin", "Invalid path: Invalid branch name: main:refs/heads/x"},
        {"a..b", "origin", "Invalid path: Invalid branch name: a..b"},
        {"-x", "origin", "Invalid path: Invalid branch name: -x"},
        {"HEAD", std::nullopt, "Invalid path: Invalid branch name: HEAD"},
        {"@{-1}", std::nullopt, "Invalid path: Invalid branch name: @{-1}"},
        {"a", other.string(), "Invalid path: Invalid remote name: " + other.string()},
        {"a", "file://" + other.string(), "Invalid path: Invalid remote name: file://" + other.string()},
        {"a", ".", "Invalid path: Invalid remote name: ."},
        {"a", "upstream", "Invalid path: Invalid remote name: upstream"},
    };
    for (auto const& c : cases) {
        auto pushed = push_with_upstream(repo.path(), c.branch, c.remote);
        ASSERT_FALSE(pushed) << c.branch.value_or("(none)") << " to " << c.remote.value_or("(none)");
        EXPECT_EQ(pushed.error().shown(), c.text);
        EXPECT_EQ(refs(), before) << c.text;
        EXPECT_EQ(repo.git_in(other, {"for-each-ref"}), "") << c.text;
    }

    // A plain name pushes that branch only, under its own name.
    auto pushed = push_with_upstream(repo.path(), std::string("a"), std::string("origin"));
    ASSERT_TRUE(pushed && pushed->success) << (pushed ? pushed->error.value_or("") : pushed.error().shown());
    EXPECT_EQ(repo.git_in(repo.remote(), {"rev-parse", "a"}), repo.git({"rev-parse", "a"}));
    auto a_ref = "refs/heads/a " + repo.git({"rev-parse", "a"}) + "\n";
    // The added newline lets each ref be matched as a full line, even the last one.
    auto after = refs() + "\n";
    ASSERT_NE(after.find(a_ref), std::string::npos) << after;
    // With the line for a cut out, the rest must equal the earlier listing: main and x have not
    // moved and no other ref has appeared.
    EXPECT_EQ(after.erase(after.find(a_ref), a_ref.size()), before + "\n");
}

TEST(PushWithUpstream, AHangingRemoteIsStoppedAndFreesTheLock)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    auto pid_file = make_remote_hang(repo, repo.path());
    RepoLocks locks;

    // push_with_upstream takes no lock itself, so the lambda plays the caller that holds one. Its
    // guard is released when the stopped push returns.
    auto push = std::async(std::launch::async, [&] {
        auto lock = locks.lock_for(repo.dir());
        std::unique_lock guard(*lock);
        return push_with_upstream(repo.path(), std::nullopt, std::nullopt, 2s);
    });
    auto pushed = push.get();
    ASSERT_FALSE(pushed);
    EXPECT_EQ(pushed.error().shown(), "git push did not finish within 2 seconds and was stopped");
    // Stopping must also end the process behind the remote, not just return to the caller.
    EXPECT_TRUE(process_in_file_ended(pid_file));

    auto lock = locks.lock_for(repo.dir());
    // Tried from a thread other than the one that pushed; a lock still held fails the check at
    // once instead of blocking.
    std::unique_lock guard(*lock, std::try_to_lock);
    EXPECT_TRUE(guard.owns_lock());
}

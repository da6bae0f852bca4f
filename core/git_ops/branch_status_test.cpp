/*
 * Checks how ahead and behind counts and remote branch names are read, first on plain strings and
 * then in real repositories. One test pushes commits from a second clone, so that the fetch inside
 * branch_status has something to bring in. Two tests record the git calls to pin which commands
 * run and in what order. The last one holds a fetch open and takes the repository's lock
 * meanwhile. Each repository test sets up its IsolatedHome before its repositories.
 */
#include "git_ops/branch_status.h"

#include "base/ignore_error.h"
#include "support/test_repo.h"

#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn;
using namespace vorn::test;

TEST(BranchStatusParsing, Counts)
{
    struct Case {
        std::string text;
        std::pair<uint32_t, uint32_t> counts;
    };
    // A third field is ignored and a lacking second one counts as 0. In "-1\t 4" the sign spoils
    // the first number and the extra blank keeps 4 from being read as the second. 4294967296 is
    // one more than 32 bits hold, so it becomes 0 while the 1 beside it is still read.
    std::vector<Case> const cases {
        {"2\t3", {2, 3}},
        {"+2\t3\t9", {2, 3}},
        {"7", {7, 0}},
        {"", {0, 0}},
        {"-1\t 4", {0, 0}},
        {"4294967296\t1", {0, 1}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_left_right_counts(c.text), c.counts) << c.text;
}

TEST(BranchStatusParsing, RemoteBranchListing)
{
    using Names = std::vector<std::string>;
    // Only the part up to the first slash is cut off, so feature/login keeps its own slash, and
    // main, present on both remotes, appears once.
    EXPECT_EQ(parse_remote_branch_listing("origin/HEAD\norigin/main\norigin/feature/login\nupstream/main\nupstream/HEAD"),
        (Names {"feature/login", "main"}));
    // Newer git names the remote's HEAD entry by the remote alone.
    EXPECT_EQ(parse_remote_branch_listing("origin\r\norigin/fix-HEADER\norigin/Zeta\norigin/alpha\n"),
        (Names {"Zeta", "alpha", "fix-HEADER"}));
    // Only the remote's own HEAD entry is an alias; a branch whose last part is HEAD is a branch.
    EXPECT_EQ(parse_remote_branch_listing("origin/HEAD\norigin/feature/HEAD\norigin/HEAD/x\n"),
        (Names {"HEAD/x", "feature/HEAD"}));
    EXPECT_EQ(parse_remote_branch_listing(""), Names {});
}

namespace {

// Each call brings its own RepoLocks. A failure is recorded without ending the test, and the
// default status returned then lets the caller's comparisons go on.
BranchStatus status_of(TestRepo const& repo)
{
    RepoLocks locks;
    auto status = branch_status(locks, repo.dir());
    EXPECT_TRUE(status) << status.error().shown();
    return status ? *status : BranchStatus {};
}

}

TEST(BranchStatus, AgainstTheUpstream)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    auto clone = repo.clone_remote("elsewhere");
    for (int i = 0; i < 3; ++i) {
        repo.write_in(clone, "remote-" + std::to_string(i), "r\n");
        repo.commit_all_in(clone, "remote " + std::to_string(i));
    }
    repo.git_in(clone, {"push", "--quiet", "origin", "main"});
    repo.write("local-1", "l\n");
    repo.commit_all("local 1");
    repo.write("local-2", "l\n");
    repo.commit_all("local 2");

    // This repository has not fetched since the clone pushed its three commits, so behind can be 3
    // only if branch_status fetches before it counts. The two local commits give ahead 2.
    auto status = status_of(repo);
    EXPECT_EQ(to_json(status),
        (Json {{"ahead", 2}, {"behind", 3}, {"local_branch", "main"}, {"remote_branch", "origin/main"}, {"has_remote", true}, {"push_remote", "origin"}}));

    // Without an upstream, and on a detached HEAD, the fetch still runs and the counts are 0.
    repo.git({"checkout", "--quiet", "-b", "topic"});
    // The new branch holds the two local commits, yet ahead is 0: without an upstream
    // branch_status returns before it counts anything.
    EXPECT_EQ(to_json(status_of(repo)),
        (Json {{"ahead", 0}, {"behind", 0}, {"local_branch", "topic"}, {"remote_branch", nullptr}, {"has_remote", true}, {"push_remote", "origin"}}));
    repo.git({"checkout", "--quiet", "--detach"});
    EXPECT_EQ(status_of(repo).local_branch, "HEAD");
    EXPECT_FALSE(status_of(repo).remote_branch);
}

TEST(BranchStatus, WithoutRemoteNoFetch)
{
    IsolatedHome home;
    TestRepo repo;
    // Recording starts once the repository is built, so the list below holds the query's calls and
    // not those of the setup.
    RecordingGit recorder;
    EXPECT_EQ(to_json(status_of(repo)),
        (Json {{"ahead", 0}, {"behind", 0}, {"local_branch", "main"}, {"remote_branch", nullptr}, {"has_remote", false}, {"push_remote", nullptr}}));
    using Lists = std::vector<std::vector<std::string>>;
    EXPECT_EQ(recorder.argument_lists(), (Lists {{"rev-parse", "--abbrev-ref", "HEAD"}, {"remote"}}));

    TestRepo unborn({.initial_commit = false});
    // HEAD names no commit yet, so rev-parse fails and the fallback "HEAD" is used.
    EXPECT_EQ(status_of(unborn).local_branch, "HEAD");

    RepoLocks locks;
    TempDir plain;
    // The fallback hides the failing rev-parse here too; the error comes from the remote listing
    // that follows it.
    auto outside = branch_status(locks, plain.path().string());
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().kind, ErrorKind::NotGitRepo);
}

TEST(BranchStatus, ExactArgumentLists)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    RecordingGit recorder;
    ignore_error(status_of(repo), "only the git calls are looked at");
    RepoLocks locks;
    ignore_error(list_remote_branches(locks, repo.dir()), "only the git calls are looked at");
    using Lists = std::vector<std::vector<std::string>>;
    Lists calls;
    // Leave out what git starts by itself during the fetch.
    for (auto const& call : recorder.calls()) {
        if (call.cwd != repo.dir())
            continue;
        calls.push_back(call.arguments);
        // No git run of a query can prompt or read from us; the fetch least of all.
        EXPECT_EQ(call.stdin_target, "/dev/null");
        if (call.arguments.front() == "fetch") {
            EXPECT_EQ(call.prompt, "0");
        }
    }
    // The upstream named by the second rev-parse goes into the range of rev-list. HEAD stands on
    // its left side, so the left count is ahead and the right one behind.
    EXPECT_EQ(calls, (Lists {
                         {"rev-parse", "--abbrev-ref", "HEAD"},
                         {"remote"},
                         {"fetch", "--quiet"},
                         {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"},
                         {"rev-list", "--left-right", "--count", "HEAD...origin/main"},
                         {"branch", "-r", "--format=%(refname:short)"},
                     }));
}

TEST(ListRemoteBranches, NamesOnEveryRemote)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    auto second = repo.make_bare("upstream.git");
    repo.git({"remote", "add", "upstream", second.string()});
    // Pushes the same commit under three more names, so these branches exist on the remote without
    // local ones.
    repo.git({"push", "--quiet", "origin", "main:feature/login", "main:fix-HEADER", "main:feature/HEAD"});
    repo.git({"push", "--quiet", "upstream", "main"});
    repo.git({"fetch", "--quiet", "--all"});
    // Creates the origin/HEAD entry, which must not show up among the names.
    repo.git({"remote", "set-head", "origin", "main"});
    RepoLocks locks;
    auto names = list_remote_branches(locks, repo.dir());
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string> {"feature/HEAD", "feature/login", "fix-HEADER", "main"}));

    TestRepo lonely;
    EXPECT_EQ(*list_remote_branches(locks, lonely.dir()), std::vector<std::string> {});
}

TEST(BranchStatus, TheFetchRunsWithoutTheRepositoryLock)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // The remote's side of the fetch waits until the test lets it go.
    TempDir gate;
    auto script = gate.path() / "upload-pack";
    {
        std::ofstream file(script);
        // Reports its start by making one file, then looks for the other every 0.1 seconds. It
        // gives up after 600 tries, about a minute, and serves the fetch anyway, so a test that
        // ends early does not leave it waiting for good.
        file << "#!/bin/sh\n"
                "touch '"
             << (gate.path() / "started").string() << "'\n"
                                                      "i=0; while [ ! -e '"
             << (gate.path() / "go").string() << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                                 "exec git upload-pack \"$@\"\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    repo.git({"config", "remote.origin.uploadpack", script.string()});

    RepoLocks locks;
    // Declared after the gate, the locks and the repository, so it is destroyed before them: a
    // future from std::async waits for its task, which still uses all three.
    auto status = std::async(std::launch::async, [&] { return branch_status(locks, repo.dir()); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(gate.path() / "started") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(gate.path() / "started"));
    // While the fetch waits on the remote, a writer gets the lock at once.
    auto lock = locks.lock_for(repo.dir());
    // An exclusive try_lock fails while anyone holds the lock for reading, so it would show a
    // query that kept its guard during the fetch. It must be released again before the query's
    // answer is awaited, because branch_status takes the lock for reading once the fetch ends.
    EXPECT_TRUE(lock->try_lock());
    lock->unlock();
    std::ofstream(gate.path() / "go").put('\n');
    auto answer = status.get();
    ASSERT_TRUE(answer) << answer.error().shown();
    EXPECT_EQ(answer->remote_branch, "origin/main");
}

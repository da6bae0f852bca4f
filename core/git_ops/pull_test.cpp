/*
 * Runs pulls and their aborts against real repositories with a remote: up to date, fast-forwarded,
 * stopped in a merge, stopped in a rebase, failed before merging, and hanging. The tests check
 * both the returned result and the state git is left in. They keep apart a pull that git ran and
 * refused, which is a PullResult with success false, and one stopped by the time limit, which is
 * an error.
 */
#include "git_ops/pull.h"
#include "support/forge_support.h"
#include "support/test_repo.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <shared_mutex>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

Json const two_conflicts = parse_json(R"([{"file_path":"a.txt","conflict_type":"BothModified"},
                                          {"file_path":"b.txt","conflict_type":"BothModified"}])")
                               .value();

}

TEST(PullWorkspace, UpToDateAndPulledAreSuccesses)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    RepoLocks locks;
    RecordingGit recording;
    auto pulled = pull_workspace(locks, repo.dir());
    ASSERT_TRUE(pulled) << pulled.error().shown();
    EXPECT_EQ(to_json(*pulled), parse_json(R"({"success":true,"conflicts":null,"error":null})").value());
    // Only "pull", with nothing that could prompt.
    auto calls = recording.calls();
    // A single call also shows that a successful pull returns without asking for the status.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string> {"pull"});
    EXPECT_EQ(calls[0].prompt, "0");
    EXPECT_EQ(calls[0].stdin_target, "/dev/null");

    auto theirs = repo.push_from_clone("other", {{"new.txt", "theirs\n"}}, "theirs");
    ASSERT_TRUE(pull_workspace(locks, repo.dir()).value().success);
    // Nothing was committed locally, so the pull fast-forwards and HEAD becomes the very commit
    // pushed by the clone; a merge commit would have another id.
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), theirs);
}

TEST(PullWorkspace, AMergingPullReportsItsConflictsAndIsAbortedOnce)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // Set explicitly because the branches diverge, and this setting decides whether the pull
    // merges or rebases.
    repo.git({"config", "pull.rebase", "false"});
    diverge_for_pull_conflict(repo);
    auto ours = repo.git({"rev-parse", "HEAD"});
    RepoLocks locks;

    auto pulled = pull_workspace(locks, repo.dir());
    ASSERT_TRUE(pulled) << pulled.error().shown();
    EXPECT_FALSE(pulled->success);
    EXPECT_EQ(to_json(*pulled)["conflicts"], two_conflicts);
    EXPECT_EQ(to_json(*pulled)["error"], nullptr);
    // git refuses to pull over unmerged files; the same two are reported again.
    EXPECT_EQ(to_json(pull_workspace(locks, repo.dir()).value())["conflicts"], two_conflicts);

    ASSERT_TRUE(abort_pull(locks, repo.dir()));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), ours);
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    // No rebase is under way and the merge is already gone, so this reaches the merge abort and
    // git's complaint about the absent MERGE_HEAD.
    auto again = abort_pull(locks, repo.dir());
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().shown().find("MERGE_HEAD"), std::string::npos) << again.error().shown();
}

TEST(PullWorkspace, ARebasingPullReportsItsConflictsAndTheAbortEndsTheRebase)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    repo.git({"config", "pull.rebase", "true"});
    diverge_for_pull_conflict(repo);
    repo.write("mine.txt", "uncommitted but staged\n");
    repo.git({"add", "mine.txt"});
    // Stashing leaves the folder clean for the rebase and plants an entry that the abort must not
    // drop.
    repo.git({"stash", "push", "-q", "-m", "keep"});
    auto ours = repo.git({"rev-parse", "HEAD"});
    RepoLocks locks;

    auto pulled = pull_workspace(locks, repo.dir());
    ASSERT_TRUE(pulled) << pulled.error().shown();
    EXPECT_FALSE(pulled->success);
    ASSERT_TRUE(pulled->conflicts);
    EXPECT_FALSE(pulled->conflicts->empty());
    // Only the first entry is compared: a rebase replays commits one at a time and stops at the
    // first that conflicts, so later conflicts may not be listed yet.
    EXPECT_EQ(pulled->conflicts->front().file_path, "a.txt");
    EXPECT_TRUE(rebase_in_progress(repo.path()));

    ASSERT_TRUE(abort_pull(locks, repo.dir()));
    EXPECT_FALSE(rebase_in_progress(repo.path()));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), ours);
    // HEAD is detached during a rebase, so a branch name here shows that the abort attached it
    // again.
    EXPECT_EQ(repo.git({"symbolic-ref", "--short", "HEAD"}), "main");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    EXPECT_NE(repo.git({"stash", "list"}).find("keep"), std::string::npos);
}

TEST(PullWorkspace, PullsThatFailBeforeMergingAnswerGitsText)
{
    IsolatedHome home;
    RepoLocks locks;
    TestRepo repo({.with_remote = true});
    // A new branch without an upstream makes git refuse before it touches any file, so no unmerged
    // file exists and the error is filled instead of the list.
    repo.git({"checkout", "-q", "-b", "no-upstream"});
    auto pulled = pull_workspace(locks, repo.dir());
    ASSERT_TRUE(pulled) << pulled.error().shown();
    EXPECT_FALSE(pulled->success);
    EXPECT_FALSE(pulled->conflicts);
    ASSERT_TRUE(pulled->error);
    EXPECT_NE(pulled->error->find("no tracking information"), std::string::npos) << *pulled->error;

    auto elsewhere = home.temp() / "not-a-repository";
    std::filesystem::create_directories(elsewhere);
    // Both the pull and the status fail here, yet the answer is still a result carrying the pull's
    // text.
    auto outside = pull_workspace(locks, elsewhere.string());
    ASSERT_TRUE(outside) << outside.error().shown();
    EXPECT_FALSE(outside->success);
    EXPECT_NE(outside->error.value_or("").find("not a git repository"), std::string::npos);
}

TEST(PullWorkspace, AHangingRemoteIsStoppedAndFreesTheLock)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    auto pid_file = make_remote_hang(repo, repo.path());
    RepoLocks locks;

    // The pull gets its own thread, because trying a standard mutex that the calling thread
    // already holds is undefined.
    auto pull = std::async(std::launch::async, [&] { return pull_workspace(locks, repo.dir(), 2s); });
    auto pulled = pull.get();
    ASSERT_FALSE(pulled);
    EXPECT_EQ(pulled.error().shown(), "git pull did not finish within 2 seconds and was stopped");
    EXPECT_TRUE(process_in_file_ended(pid_file));
    auto lock = locks.lock_for(repo.dir());
    // Trying instead of waiting turns a lock that was never released into a failed check rather
    // than a stuck test.
    std::unique_lock guard(*lock, std::try_to_lock);
    EXPECT_TRUE(guard.owns_lock());
}

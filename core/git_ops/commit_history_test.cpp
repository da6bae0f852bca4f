/*
 * Checks the log parser on hand-made records, then list_branch_commits on real repositories with a
 * remote. The repository tests cover both directions of the comparison, the errors that come out,
 * and the exact git runs with their order. Commits are pushed from a second clone so that the
 * behind side fills only if the function fetches by itself.
 */
#include "git_ops/commit_history.h"

#include "support/test_repo.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A record as "git log -z" prints it with commit_log_format: every field ends at a NUL byte.
std::string record(std::vector<std::string> const& fields)
{
    std::string text;
    for (auto const& field : fields)
        text += field + std::string(1, '\0');
    return text;
}

}

TEST(ParseCommitLog, RecordsAndTheirFields)
{
    // The times cover a plus sign (12), trailing letters (0) and surrounding blanks around a
    // negative number (-5). The fifth record has five fields instead of six, so the parser drops
    // it.
    auto log = record({"h1", "s1", "subject <||> with old separators", "Ann", "1700000000", "  body\n\nkeeps blank lines <|END|>\n"})
        + record({"h2", "s2", "no body", "Bob", "+12", ""})
        + record({"h3", "s3", "bad time", "Cy", "12x", "b"})
        + record({"h4", "s4", "sub\x1f"
                              "ject\x1e",
            "D\x1fi", " -5 ", "b\x1f"
                              "rest\x1e"})
        + record({"h5", "s5", "incomplete", "Ed", "1"});
    auto commits = parse_commit_log(log);
    // CommitInfo declares body before author, so these initializers are not in the order in which
    // the log prints the fields.
    std::vector<CommitInfo> const expected {
        {"h1", "s1", "subject <||> with old separators", "body\n\nkeeps blank lines <|END|>", "Ann", 1700000000},
        {"h2", "s2", "no body", "", "Bob", 12},
        {"h3", "s3", "bad time", "b", "Cy", 0},
        {"h4", "s4", "sub\x1f"
                     "ject\x1e",
            "b\x1f"
            "rest\x1e",
            "D\x1fi", -5},
    };
    ASSERT_EQ(commits.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(commits[i], expected[i]) << i;
    // An empty log splits into one empty piece, which the parser removes, leaving no fields and so
    // no commits.
    EXPECT_TRUE(parse_commit_log("").empty());
    EXPECT_EQ(to_json(expected[1]),
        (Json {{"hash", "h2"}, {"short_hash", "s2"}, {"message", "no body"}, {"body", ""}, {"author", "Bob"}, {"timestamp", 12}}));
}

TEST(BranchCommits, AheadAndBehindTheRemoteCopy)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // Gives the repository a local origin/HEAD, so the calls without a target resolve to main.
    repo.git({"remote", "set-head", "origin", "main"});
    EXPECT_TRUE(list_branch_commits(repo.dir(), std::nullopt)->ahead.empty());

    // The commit reaches the remote through another clone, so this repository's origin/main does
    // not have it yet.
    auto remote_hash = repo.push_from_clone("elsewhere", {{"r.txt", "r\n"}}, "remote work");

    // A merge commit on HEAD counts once; its second parent's commits are not listed.
    repo.git({"checkout", "--quiet", "-b", "side"});
    repo.write("side.txt", "s\n");
    repo.commit_all("side work");
    repo.git({"checkout", "--quiet", "main"});
    // Control characters in a subject or body shift no field.
    repo.git({"commit", "--quiet", "--allow-empty", "-m", "subject <||> \x1f\x1e tricky", "-m", "Body line\x1f\n\nmore <|END|> \x1e text"});
    // HEAD now has three commits that the upstream lacks, but "side work" is reachable only
    // through the merge's second parent, so two are expected.
    repo.git({"merge", "--quiet", "--no-ff", "-m", "merge side", "side"});

    // The fetch brings the remote's commit in; nothing fetched it before.
    auto commits = list_branch_commits(repo.dir(), std::nullopt);
    ASSERT_TRUE(commits) << commits.error().shown();
    ASSERT_EQ(commits->ahead.size(), 2u);
    EXPECT_EQ(commits->ahead[0].message, "merge side");
    EXPECT_EQ(commits->ahead[1].message, "subject <||> \x1f\x1e tricky");
    EXPECT_EQ(commits->ahead[1].body, "Body line\x1f\n\nmore <|END|> \x1e text");
    EXPECT_EQ(commits->ahead[1].author, "Vorn Test");
    // A lower bound in real clock range tells a parsed time from the fallback 0.
    EXPECT_GT(commits->ahead[1].timestamp, 1'600'000'000);
    EXPECT_EQ(commits->ahead[1].hash.size(), 40u);
    EXPECT_TRUE(commits->ahead[1].hash.starts_with(commits->ahead[1].short_hash));
    // The local commits must not hide the remote one: the branches have diverged, so both lists
    // are filled.
    ASSERT_EQ(commits->behind.size(), 1u);
    EXPECT_EQ(commits->behind[0].hash, remote_hash);
}

TEST(BranchCommits, Failures)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    // The name passes the argument check, but origin/not-on-remote does not exist, so both logs
    // fail and the ahead log's error is returned.
    auto missing = list_branch_commits(repo.dir(), std::string("not-on-remote"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::BranchNotFound) << missing.error().shown();

    TestRepo lonely;
    // The failed default branch lookup is replaced by "main", so this error comes from the later
    // default_remote call.
    EXPECT_EQ(list_branch_commits(lonely.dir(), std::nullopt).error().shown(),
        "No remote configured: No remote configured for this repository");

    RecordingGit recorder;
    // The repository has a remote, so the refusal can come only from the argument check, and the
    // empty call list shows that it happens before git is started.
    EXPECT_EQ(list_branch_commits(repo.dir(), std::string("-p")).error().shown(), "Invalid path: Invalid branch name: -p");
    EXPECT_TRUE(recorder.calls().empty());
}

TEST(BranchCommits, ExactArgumentLists)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    RecordingGit recorder;
    // With a target given, the default branch is not looked up, which keeps symbolic-ref and
    // ls-remote out of the recorded calls.
    ASSERT_TRUE(list_branch_commits(repo.dir(), std::string("main")));
    std::vector<std::vector<std::string>> calls;
    for (auto const& call : recorder.calls())
        if (call.cwd == repo.dir())
            calls.push_back(call.arguments);
    for (auto const& call : recorder.calls())
        if (call.cwd == repo.dir() && call.arguments.front() == "fetch") {
            EXPECT_EQ(call.prompt, "0");
        }
    // One remote listing, one fetch and two logs. The size is asserted first because the lines
    // below index up to 3.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (std::vector<std::string> {"remote"}));
    EXPECT_EQ(calls[1], (std::vector<std::string> {"fetch", "--quiet"}));
    // The two logs run together, in either order.
    std::string const format = "--format=%H%x00%h%x00%s%x00%an%x00%ct%x00%b";
    std::vector<std::vector<std::string>> logs {calls[2], calls[3]};
    // Sorting makes the order fixed: the first two arguments are equal, and "HEAD.." sorts before
    // "origin/" because uppercase letters come first.
    std::sort(logs.begin(), logs.end());
    EXPECT_EQ(logs[0], (std::vector<std::string> {"log", "--first-parent", "HEAD..origin/main", "-z", format}));
    EXPECT_EQ(logs[1], (std::vector<std::string> {"log", "--first-parent", "origin/main..HEAD", "-z", format}));
}

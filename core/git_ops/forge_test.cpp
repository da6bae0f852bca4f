/*
 * Checks how a remote address picks a forge, how a pull request number is read from a URL, and how
 * creating a pull request through gh or glab ends. Each creation test sends the request from
 * request_in through GitHubForge or GitLabForge and compares the result or its error text.
 * forge.calls() lists the runs that were made, so their arguments and surroundings can be checked
 * afterwards. The FAKE_FORGE_* variables choose how those runs behave and must be set before the
 * call they are meant for.
 */
#include "git_ops/forge.h"
#include "support/forge_support.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// The fixed values let the tests spell out whole argument lists, such as --base main --head
// vorn/elephant. time_limit keeps its default here; the hang case sets its own.
PullRequestRequest request_in(TestRepo const& repo)
{
    return {.repository = repo.path(), .head = "vorn/elephant", .base = "main", .title = "T", .body = "B"};
}

}

TEST(ForgeDetection, AddressesAndTheirForges)
{
    struct Case {
        std::string address;
        std::string forge; // "" for none
    };
    // The host decides, whatever its case: github.com/o/gitlab.com-mirror.git stays GitHub
    // although its path names gitlab.com. Hosts such as gitlab.example.org count as GitLab too,
    // while an unknown host or a local path gives no forge.
    std::vector<Case> const cases {
        {"https://github.com/o/r.git", "GitHub"},
        {"git@GITHUB.COM:o/r.git", "GitHub"},
        {"https://gitlab.com/o/r.git", "GitLab"},
        {"ssh://git@gitlab.example.org/o/r.git", "GitLab"},
        {"https://GitLab.Internal.Example/o/r", "GitLab"},
        {"https://github.com/o/gitlab.com-mirror.git", "GitHub"},
        {"https://bitbucket.org/o/r.git", ""},
        {"/srv/git/r.git", ""},
    };
    for (auto const& c : cases) {
        auto const* forge = forge_for_address(c.address);
        EXPECT_EQ(forge ? std::string(forge->name()) : "", c.forge) << c.address;
    }
}

TEST(ForgeDetection, ReadsTheFetchAddressOfTheDefaultRemote)
{
    IsolatedHome home;
    TestRepo repo({.with_remote = true});
    EXPECT_EQ(detect_forge(repo.path()), nullptr);
    disguise_remote(repo, "https://GitHub.com/vorn-test/repo.git");
    ASSERT_NE(detect_forge(repo.path()), nullptr);
    EXPECT_EQ(detect_forge(repo.path())->name(), "GitHub");

    // An address that git rewrites ("insteadOf") counts as the one it is rewritten to.
    repo.git({"remote", "set-url", "origin", "gl:vorn-test/repo.git"});
    EXPECT_EQ(detect_forge(repo.path()), nullptr);
    repo.git({"config", "url.git@gitlab.com:.insteadOf", "gl:"});
    ASSERT_NE(detect_forge(repo.path()), nullptr);
    EXPECT_EQ(detect_forge(repo.path())->name(), "GitLab");

    TestRepo bare_repo;
    EXPECT_EQ(detect_forge(bare_repo.path()), nullptr);
    EXPECT_EQ(detect_forge(home.temp()), nullptr);
}

TEST(PullRequestNumber, ReadsTheLastSegment)
{
    struct Case {
        std::string url;
        uint32_t number;
    };
    // 0 means that no number could be read. 4294967295 is the largest uint32_t; one more gives 0
    // instead of wrapping around, and a text without a slash, such as "17", is its own last
    // segment.
    std::vector<Case> const cases {
        {"https://github.com/o/r/pull/42", 42},
        {"https://github.com/o/r/pull/", 0},
        {"https://github.com/o/r/pull/abc", 0},
        {"https://github.com/o/r/pull/+7", 7},
        {"https://github.com/o/r/pull/-7", 0},
        {"https://github.com/o/r/pull/4294967295", 4294967295u},
        {"https://github.com/o/r/pull/4294967296", 0},
        {"17", 17},
        {"", 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(pull_request_number(c.url), c.number) << c.url;
    EXPECT_EQ(last_line("Creating\r\n\r\nhttps://x/7"), "https://x/7");
    EXPECT_EQ(last_line("https://x/7"), "https://x/7");
}

TEST(GitHubForge, CreatesWithTheFixedCommandLineAndNoWayToPrompt)
{
    IsolatedHome home;
    FakeForge forge;
    TestRepo repo;
    auto result = GitHubForge().create_pull_request(request_in(repo));
    ASSERT_TRUE(result) << result.error().shown();
    EXPECT_EQ(to_json(*result), parse_json(R"({"success":true,"url":"https://github.com/vorn-test/repo/pull/42","number":42,"title":"T","error":null})").value());

    auto calls = forge.calls();
    // Exactly one run: a create that succeeds needs no lookup. ASSERT guards calls[0] below.
    ASSERT_EQ(calls.size(), 1u);
    auto const& call = calls[0];
    EXPECT_EQ(call["argv"], Json({"pr", "create", "--base", "main", "--head", "vorn/elephant", "--title", "T", "--body", "B"}));
    EXPECT_EQ(call["cwd"], repo.dir());
    // With no input, its own session and no terminal, gh has nowhere to ask a question and wait
    // for the answer.
    EXPECT_EQ(call["stdin"], "/dev/null");
    EXPECT_EQ(call["session_leader"], true);
    EXPECT_EQ(call["tty"], false);
    EXPECT_EQ(call["LC_ALL"], "C");
    EXPECT_EQ(call["NO_COLOR"], "1");
    EXPECT_EQ(call["GIT_TERMINAL_PROMPT"], "0");
}

TEST(GitHubForge, AnExistingPullRequestIsLookedUpByItsHeadBranch)
{
    IsolatedHome home;
    FakeForge forge;
    EnvVar mode("FAKE_FORGE_MODE", "exists");
    TestRepo repo;
    auto result = GitHubForge().create_pull_request(request_in(repo));
    ASSERT_TRUE(result) << result.error().shown();
    // number stays null on this path, although the URL ends in 7; a newly created pull request has
    // its number filled in.
    EXPECT_EQ(to_json(*result), parse_json(R"({"success":true,"url":"https://github.com/vorn-test/repo/pull/7","number":null,"title":"T","error":null})").value());
    auto calls = forge.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The create run comes first, then the lookup by head branch; the filter ".url" reduces the
    // JSON answer to the bare address.
    EXPECT_EQ(calls[1]["argv"], Json({"pr", "view", "vorn/elephant", "--json", "url,number", "-q", ".url"}));

    // When the lookup fails too, the create run's own text is reported, untrimmed.
    EnvVar view_exit("FAKE_FORGE_VIEW_EXIT", "1");
    // mode is still alive, so create reports the existing pull request again and only the lookup's
    // exit code has changed.
    auto failed = GitHubForge().create_pull_request(request_in(repo));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().shown(),
        "Failed to spawn agent process: gh pr create failed: a pull request for branch \"vorn/elephant\" into branch "
        "\"main\" already exists:\nhttps://github.com/vorn-test/repo/pull/7\n");
}

TEST(Forges, FailuresMissingProgramsAndTimeOuts)
{
    IsolatedHome home;
    FakeForge forge;
    TestRepo repo;
    {
        EnvVar mode("FAKE_FORGE_MODE", "fail");
        auto gh = GitHubForge().create_pull_request(request_in(repo));
        ASSERT_FALSE(gh);
        EXPECT_EQ(gh.error().shown(), "Failed to spawn agent process: gh pr create failed: HTTP 422: Validation Failed\n");
        auto glab = GitLabForge().create_pull_request(request_in(repo));
        ASSERT_FALSE(glab);
        EXPECT_EQ(glab.error().shown(), "Failed to spawn agent process: glab mr create failed: HTTP 422: Validation Failed\n");
    }
    {
        EnvVar mode("FAKE_FORGE_MODE", "hang");
        auto request = request_in(repo);
        // One second keeps the wait short and checks the singular: "1 second", not "1 seconds".
        request.time_limit = 1s;
        auto gh = GitHubForge().create_pull_request(request);
        ASSERT_FALSE(gh);
        EXPECT_EQ(gh.error().shown(), "gh pr create did not finish within 1 second and was stopped");
    }
    {
        // A search path with git but neither forge program.
        TempDir bin;
        std::filesystem::create_symlink(real_git_path(), bin.path() / "git");
        EnvVar path("PATH", bin.path().string());
        // The blocks above have already added runs, so the count is taken here and compared at the
        // end: neither creation may start a forge program.
        auto calls_before = forge.calls().size();
        auto gh = GitHubForge().create_pull_request(request_in(repo));
        ASSERT_FALSE(gh);
        EXPECT_EQ(gh.error().shown(), "Forge CLI not available: gh CLI is not installed. Install it from https://cli.github.com");
        auto glab = GitLabForge().create_pull_request(request_in(repo));
        ASSERT_FALSE(glab);
        EXPECT_EQ(glab.error().shown(),
            "Forge CLI not available: glab CLI is not installed. Install it from https://gitlab.com/gitlab-org/cli");
        EXPECT_EQ(forge.calls().size(), calls_before);
    }
}

TEST(GitLabForge, CreatesAMergeRequestAndTakesTheLastLine)
{
    IsolatedHome home;
    FakeForge forge;
    TestRepo repo;
    auto request = request_in(repo);
    // An empty body must still be passed as an empty --description argument, not dropped.
    request.body = "";
    auto result = GitLabForge().create_pull_request(request);
    ASSERT_TRUE(result) << result.error().shown();
    EXPECT_EQ(result->url, "https://gitlab.com/vorn-test/repo/-/merge_requests/7");
    EXPECT_EQ(result->number, 7u);
    auto calls = forge.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"], Json({"mr", "create", "--target-branch", "main", "--source-branch", "vorn/elephant", "--title", "T", "--description", "", "--no-editor"}));
    EXPECT_EQ(calls[0]["stdin"], "/dev/null");
    EXPECT_EQ(calls[0]["session_leader"], true);
}

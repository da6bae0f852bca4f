/*
 * Tests pushing a branch and opening a pull request by calling the commands by name, as the page
 * would, against real git repositories. AppFixture supplies the application and records its
 * events, and FakeForge records the calls made to the forge's program. Most checks therefore come
 * in pairs: what the command answered, and what it did to the remote, the events and the forge. A
 * push that git turns down is expected as an answer from push_branch but as an error from
 * create_workspace_pr.
 */
#include "support/app_fixture.h"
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

// A repository on a feature branch with one commit, whose remote looks like a forge's.
struct ForgeRepo {
    explicit ForgeRepo(std::string const& address)
    {
        // The address only has to look like a forge's: pushes still land in the local remote,
        // where the tests read them back.
        disguise_remote(repo, address);
        repo.git({"checkout", "-q", "-b", "feature"});
        repo.write("feature.txt", "work\n");
        head = repo.commit_all("feature work");
    }
    // Its initializer runs before the constructor's body, so the repository and its remote are
    // there when the body starts to change them.
    TestRepo repo {{.with_remote = true}};
    std::string head;
};

// Commits on main in a second clone and pushes them, so that main of repo can no longer be
// pushed without a pull.
void make_remote_main_move(TestRepo const& repo)
{
    auto other = repo.clone_remote("other");
    repo.write_in(other, "other.txt", "theirs\n");
    repo.commit_all_in(other, "theirs");
    repo.git_in(other, {"push", "-q", "origin", "main"});
}

}

TEST(PushAndPullRequestCommands, ArgumentsAreCheckedBeforeAnyWork)
{
    AppFixture app;
    struct Case {
        std::string command;
        Json args;
        std::string text;
    };
    // Each text names the one argument at fault. The integer 3 given as a branch is refused by
    // type and value instead of being turned into text.
    std::vector<Case> const cases {
        {"push_branch", Json::object(), "invalid args `workspacePath` for command `push_branch`: command push_branch missing required key workspacePath"},
        {"push_branch", {{"workspacePath", "/w"}, {"branch", 3}}, "invalid args `branch` for command `push_branch`: invalid type: integer `3`, expected a string"},
        {"create_workspace_pr", {{"workspacePath", "/w"}, {"title", "t"}}, "invalid args `targetBranch` for command `create_workspace_pr`: command create_workspace_pr missing required key targetBranch"},
        {"create_workspace_pr", {{"workspacePath", "/w"}, {"targetBranch", "main"}}, "invalid args `title` for command `create_workspace_pr`: command create_workspace_pr missing required key title"},
        {"resolve_pull_conflicts", Json::object(), "invalid args `workspacePath` for command `resolve_pull_conflicts`: command resolve_pull_conflicts missing required key workspacePath"},
    };
    for (auto const& c : cases) {
        auto result = app.call(c.command, c.args);
        // Tells an unknown command from one that failed: without it, a missing registration would
        // look like a refused argument.
        ASSERT_TRUE(result.found) << c.command;
        EXPECT_FALSE(result.ok) << c.command;
        EXPECT_EQ(result.error_text(), c.text);
    }
}

TEST(PushAndPullRequestCommands, PushBranchAnnouncesOnlyAPushThatWentThrough)
{
    AppFixture app;
    TestRepo repo({.with_remote = true});
    repo.git({"checkout", "-q", "-b", "feature"});
    // Neither branch nor remote is given, so the answer must name the branch checked out, feature,
    // and the remote origin.
    auto pushed = app.call("push_branch", {{"workspacePath", repo.dir()}});
    ASSERT_TRUE(pushed.ok) << pushed.error_text();
    EXPECT_EQ(pushed.value, parse_json(R"({"success":true,"remote":"origin","branch":"feature","error":null})").value());
    auto events = app.host.events_named("push-completed");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, parse_json(R"({"branch":"feature","remote":"origin"})").value());

    make_remote_main_move(repo);
    repo.git({"checkout", "-q", "main"});
    // Local main gets a commit of its own while it lacks "theirs", so the two have diverged and
    // git refuses a plain push.
    repo.write("mine.txt", "ours\n");
    repo.commit_all("ours");
    auto refused = app.call("push_branch", {{"workspacePath", repo.dir()}, {"branch", "main"}, {"remote", "origin"}});
    // A push git rejects is still a command that worked: the refusal is carried by success and
    // error inside the value.
    ASSERT_TRUE(refused.ok) << refused.error_text();
    EXPECT_EQ(refused.value["success"], false);
    EXPECT_NE(refused.value["error"].get<std::string>().find("[rejected]"), std::string::npos) << refused.value;
    // Still the one event from the first push: the refused one added none.
    EXPECT_EQ(app.host.events_named("push-completed").size(), 1u);

    // Names that git would read as options are refused with an error, in contrast to the rejected
    // push above, which gave an answer.
    auto option = app.call("push_branch", {{"workspacePath", repo.dir()}, {"branch", "--all"}});
    EXPECT_FALSE(option.ok);
    EXPECT_EQ(option.error_text(), "Invalid path: Invalid branch name: --all");
    auto remote_option = app.call("push_branch", {{"workspacePath", repo.dir()}, {"remote", "--mirror"}});
    EXPECT_EQ(remote_option.error_text(), "Invalid path: Invalid remote name: --mirror");

    TestRepo lonely;
    auto no_remote = app.call("push_branch", {{"workspacePath", lonely.dir()}});
    EXPECT_EQ(no_remote.error_text(), "No remote configured: No remote configured for this repository");
}

TEST(PushAndPullRequestCommands, APushWaitsForTheRepositorysWriteLock)
{
    AppFixture app;
    TestRepo repo({.with_remote = true});
    // The test takes the same lock that push_branch asks for, so the command can't get past it
    // while the test holds it.
    auto lock = app.state->repo_locks.lock_for(repo.dir());
    std::unique_lock held(*lock);
    // The trailing slash spells the folder differently from the path locked above; both spellings
    // must lead to the same lock.
    auto push = std::async(std::launch::async, [&] { return app.call("push_branch", {{"workspacePath", repo.dir() + "/"}}); });
    EXPECT_EQ(push.wait_for(500ms), std::future_status::timeout);
    // This must come before get(): the push waits for the lock this thread holds, so waiting for
    // its result first would never end.
    held.unlock();
    auto result = push.get();
    ASSERT_TRUE(result.ok) << result.error_text();
    EXPECT_EQ(result.value["success"], true);
}

TEST(PushAndPullRequestCommands, WorkspacePullRequestPushesLocallyAndAsksTheForge)
{
    AppFixture app;
    FakeForge forge;
    ForgeRepo github("https://github.com/vorn-test/repo.git");
    auto& repo = github.repo;
    auto created = app.call("create_workspace_pr",
        {{"workspacePath", repo.dir()}, {"targetBranch", "main"}, {"title", "Add feature"}, {"body", nullptr}});
    ASSERT_TRUE(created.ok) << created.error_text();
    EXPECT_EQ(created.value, parse_json(R"({"success":true,"url":"https://github.com/vorn-test/repo/pull/42","number":42,"title":"Add feature","error":null})").value());
    // Read from the remote itself, this shows that the commit was pushed and not only that the
    // forge was asked.
    EXPECT_EQ(repo.git_in(repo.remote(), {"rev-parse", "feature"}), github.head);
    auto calls = forge.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The target branch becomes the base and the branch checked out becomes the head. A null body
    // is passed as empty text, not left out.
    EXPECT_EQ(calls[0]["argv"], Json({"pr", "create", "--base", "main", "--head", "feature", "--title", "Add feature", "--body", ""}));
    EXPECT_EQ(calls[0]["cwd"], repo.dir());
    // The push made on the way to a pull request raises no "push-completed", unlike push_branch.
    EXPECT_TRUE(app.host.events().empty());

    // An existing pull request is found by its head branch.
    EnvVar exists("FAKE_FORGE_MODE", "exists");
    auto again = app.call("create_workspace_pr",
        {{"workspacePath", repo.dir()}, {"targetBranch", "main"}, {"title", "Add feature"}, {"body", "more"}});
    ASSERT_TRUE(again.ok) << again.error_text();
    // The number stays null although the address ends in 7: for an existing pull request only the
    // address is answered.
    EXPECT_EQ(again.value["number"], nullptr);
    EXPECT_EQ(again.value["url"], "https://github.com/vorn-test/repo/pull/7");
    EXPECT_EQ(forge.calls().back()["argv"], Json({"pr", "view", "feature", "--json", "url,number", "-q", ".url"}));
}

TEST(PushAndPullRequestCommands, WorkspacePullRequestOnGitLabAndWithoutAForge)
{
    AppFixture app;
    FakeForge forge;
    ForgeRepo gitlab("git@gitlab.example.org:vorn-test/repo.git");
    auto created = app.call("create_workspace_pr",
        {{"workspacePath", gitlab.repo.dir()}, {"targetBranch", "main"}, {"title", "T"}, {"body", "B"}});
    ASSERT_TRUE(created.ok) << created.error_text();
    // The host differs from the remote's gitlab.example.org, so the address can't have been put
    // together from the remote's.
    EXPECT_EQ(created.value["url"], "https://gitlab.com/vorn-test/repo/-/merge_requests/7");
    EXPECT_EQ(created.value["number"], 7);
    ASSERT_EQ(forge.calls().size(), 1u);
    EXPECT_EQ(forge.calls()[0]["program"], "glab");

    // A repository no forge holds is refused before anything is pushed.
    TestRepo plain({.with_remote = true});
    plain.git({"checkout", "-q", "-b", "unpushed"});
    auto none = app.call("create_workspace_pr", {{"workspacePath", plain.dir()}, {"targetBranch", "main"}, {"title", "T"}});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error_text(), "No supported forge detected. PR creation requires GitHub (gh) or GitLab (glab).");
    // An empty listing in the remote proves that the refusal came before the push.
    EXPECT_EQ(plain.git_in(plain.remote(), {"branch", "--list", "unpushed"}), "");

    // The same repository was just refused for having no forge, yet here the error is about the
    // name: the target branch is checked before a forge is looked for.
    auto option = app.call("create_workspace_pr",
        {{"workspacePath", plain.dir()}, {"targetBranch", "--web"}, {"title", "T"}});
    EXPECT_EQ(option.error_text(), "Invalid path: Invalid branch name: --web");
    // Still only the call that opened the merge request at the start of the test.
    EXPECT_EQ(forge.calls().size(), 1u);
}

TEST(PushAndPullRequestCommands, PushArgumentsAreBranchAndRemoteNamesNothingElse)
{
    AppFixture app;
    FakeForge forge;
    ForgeRepo github("https://github.com/vorn-test/repo.git");
    auto& repo = github.repo;
    // Gives the remote a branch x, so that ":x", taken as a refspec, would have something to
    // delete.
    repo.git({"push", "-q", "origin", "main:refs/heads/x"});
    // Local main is rewritten: only a forced push could put it over the remote's.
    repo.git({"checkout", "-q", "main"});
    repo.git({"commit", "-q", "--amend", "-m", "rewritten"});
    repo.git({"checkout", "-q", "feature"});
    // Lists every ref of the remote with its object, so a ref that is created, moved or deleted
    // changes the text.
    auto refs = [&] { return repo.git_in(repo.remote(), {"for-each-ref", "--format=%(refname) %(objectname)"}); };
    auto before = refs();

    // Each name means something else to git than a branch: "+main" forces the push of the
    // rewritten main, ":x" deletes x, "main:refs/heads/x" aims at another ref, "a..b" is no valid
    // ref name and "-x" reads as an option.
    for (std::string name : {"+main", ":x", "main:refs/heads/x", "a..b", "-x"}) {
        auto pushed = app.call("push_branch", {{"workspacePath", repo.dir()}, {"branch", name}, {"remote", "origin"}});
        EXPECT_EQ(pushed.error_text(), "Invalid path: Invalid branch name: " + name);
        auto proposed = app.call("create_workspace_pr", {{"workspacePath", repo.dir()}, {"targetBranch", name}, {"title", "T"}});
        EXPECT_EQ(proposed.error_text(), "Invalid path: Invalid branch name: " + name);
        // Compared after each name and not once at the end, so a failure tells which name changed
        // the remote.
        EXPECT_EQ(refs(), before) << name;
    }
    // The remote is a configured remote's name, never a path or an address.
    auto bare = repo.remote().string();
    // Git itself takes a path or an address where a remote's name goes, and the first two lead to
    // the real remote, so a push let through could succeed.
    for (std::string remote : {bare, "file://" + bare, std::string("..")}) {
        auto pushed = app.call("push_branch", {{"workspacePath", repo.dir()}, {"branch", "feature"}, {"remote", remote}});
        EXPECT_EQ(pushed.error_text(), "Invalid path: Invalid remote name: " + remote);
        EXPECT_EQ(refs(), before) << remote;
    }
    // No forge call and no event for any of the names, so each was refused before it had an effect
    // outside.
    EXPECT_TRUE(forge.calls().empty());
    EXPECT_TRUE(app.host.events().empty());
}

TEST(PushAndPullRequestCommands, ARefusedPushStopsTheWorkspacePullRequestBeforeTheForge)
{
    AppFixture app;
    FakeForge forge;
    ForgeRepo github("https://github.com/vorn-test/repo.git");
    auto& repo = github.repo;
    make_remote_main_move(repo);
    // With main checked out, the pull request has to push main, which has diverged from the
    // remote's once "ours" is committed.
    repo.git({"checkout", "-q", "main"});
    repo.write("mine.txt", "ours\n");
    repo.commit_all("ours");
    auto created = app.call("create_workspace_pr", {{"workspacePath", repo.dir()}, {"targetBranch", "release"}, {"title", "T"}});
    EXPECT_FALSE(created.ok);
    // Here the rejection is an error, since no pull request can be opened for commits the remote
    // doesn't have; git's own text is kept in it.
    EXPECT_TRUE(created.error_text().starts_with("Push rejected: ")) << created.error_text();
    EXPECT_NE(created.error_text().find("[rejected]"), std::string::npos) << created.error_text();
    EXPECT_TRUE(forge.calls().empty());
}

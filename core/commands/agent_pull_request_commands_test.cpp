/*
 * Runs the pull request, pull and conflict commands on real Git repositories with fake forge
 * programs, and checks what they leave behind. A test adds agents to the fixture, calls a command
 * through ok or fails, and then compares the answer with the side effects: the remote's refs, the
 * forge calls recorded by the fake, the agent's stored status and the host's events. The refusal
 * tests for create_pr check that no event was sent, so a failed command does not announce a change
 * to the page.
 */
#include "agent/agent_adapter.h"
#include "support/forge_support.h"
#include "support/git_agent_fixture.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A workspace whose remote's address is GitHub's while pushes go to the local bare repository,
// with the fake gh, glab, claude and codex first on PATH.
struct ForgeAgents {
    // The members are built before this body runs, so the fixture's remote already exists when its
    // address is disguised.
    ForgeAgents() { disguise_remote(f.repo, "https://github.com/vorn-test/repo.git"); }
    // The fake forge and the agent mode are declared before the fixture, so they are in place
    // while it is built and outlast it: members are destroyed in reverse order.
    FakeForge forge;
    EnvVar agent_mode {"FAKE_AGENT_MODE", "echo"};
    GitAgentFixture f {{.with_remote = true}};
};

}

TEST(CreatePr, RefusesAgentsItCannotOpenAPullRequestFor)
{
    ForgeAgents s;
    s.f.add_agent("free", {.with_workspace = false, .with_worktree = false});
    s.f.add_agent("inplace", {.with_worktree = false});
    s.f.add_agent("nosource", {.source_branch = "main"});
    // back() is the agent added last, so this line has to follow the add_agent for "nosource"
    // directly.
    s.f.app.state->agent_list.lock()->back()->set_source_branch(std::nullopt);
    struct Case {
        std::string id;
        std::string text;
    };
    std::vector<Case> const cases {
        {"missing", "Agent not found"},
        {"free", "Git operations require a workspace agent"},
        {"inplace", "Git operations require a workspace agent"},
        {"nosource", "Source branch not set"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(s.f.fails("create_pr", {{"agentId", c.id}}), c.text) << c.id;
    EXPECT_TRUE(s.forge.calls().empty());
    EXPECT_TRUE(s.f.app.host.events().empty());
}

TEST(CreatePr, PushesTheBranchOpensThePullRequestAndRecordsIt)
{
    ForgeAgents s;
    s.f.add_agent("elephant", {.name = "Agent Elephant"});
    s.f.commit_in_agent("elephant", "feature.txt", "feature\n");
    // Null texts make the command build its own: the title joins the agent's name and its branch,
    // and the body names the agent.
    auto result = s.f.ok("create_pr", {{"agentId", "elephant"}, {"title", nullptr}, {"body", nullptr}});
    EXPECT_EQ(result, parse_json(R"({"success":true,"url":"https://github.com/vorn-test/repo/pull/42","number":42,
                                     "title":"Agent Elephant: vorn/elephant","error":null})")
                          .value());
    // The remote's branch must point at the very commit the agent's worktree is on, which shows
    // that the push took place.
    EXPECT_EQ(s.f.repo.git_in(s.f.repo.remote(), {"rev-parse", "vorn/elephant"}),
        s.f.repo.git_in(*s.f.info("elephant")->worktree_path, {"rev-parse", "HEAD"}));

    auto calls = s.forge.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"], Json({"pr", "create", "--base", "main", "--head", "vorn/elephant", "--title", "Agent Elephant: vorn/elephant", "--body", "Changes by agent: Agent Elephant"}));
    // The forge program runs in the workspace folder, not in the agent's worktree.
    EXPECT_EQ(calls[0]["cwd"], s.f.repo.dir());

    auto info = s.f.info("elephant");
    EXPECT_EQ(info->git_status, GitStatus::PrCreated);
    EXPECT_EQ(info->pr_url, "https://github.com/vorn-test/repo/pull/42");
    auto events = s.f.app.host.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "git-status-changed");
    EXPECT_EQ(events[0].payload["git_status"], "PrCreated");
    EXPECT_EQ(events[1].name, "pr-created");
    EXPECT_EQ(events[1].payload, parse_json(R"({"agent_id":"elephant","pr_url":"https://github.com/vorn-test/repo/pull/42",
                                               "pr_number":42})")
                                     .value());

    // Given texts are sent as they are, an empty title included; an existing pull request is found
    // by the agent's own branch.
    EnvVar exists("FAKE_FORGE_MODE", "exists");
    auto again = s.f.ok("create_pr", {{"agentId", "elephant"}, {"title", ""}, {"body", "Why"}});
    // The lookup of an existing pull request prints just its address, so the number stays null
    // here and in the event below.
    EXPECT_EQ(again["number"], nullptr);
    calls = s.forge.calls();
    // Entry 0 is the first create call; entry 1 is the new create and entry 2 the lookup after it.
    // In a create call's argv, position 7 holds the title and position 9 the body.
    EXPECT_EQ(calls[1]["argv"][7], "");
    EXPECT_EQ(calls[1]["argv"][9], "Why");
    EXPECT_EQ(calls[2]["argv"], Json({"pr", "view", "vorn/elephant", "--json", "url,number", "-q", ".url"}));
    EXPECT_EQ(s.f.app.host.events_named("pr-created").back().payload["pr_number"], nullptr);
}

TEST(CreatePr, ARefusedPushStopsBeforeTheForgeAndChangesNothing)
{
    ForgeAgents s;
    s.f.add_agent("elephant");
    s.f.commit_in_agent("elephant", "feature.txt", "mine\n");
    // Someone else pushed another history to the same branch name.
    auto other = s.f.repo.clone_remote("other");
    // The commit made here is not part of the agent's branch, so the agent's push is no
    // fast-forward and Git refuses it without force.
    s.f.repo.git_in(other, {"checkout", "-q", "-b", "vorn/elephant"});
    s.f.repo.write_in(other, "feature.txt", "theirs\n");
    s.f.repo.commit_all_in(other, "theirs");
    s.f.repo.git_in(other, {"push", "-q", "origin", "vorn/elephant"});

    auto text = s.f.fails("create_pr", {{"agentId", "elephant"}});
    EXPECT_TRUE(text.starts_with("Push rejected: ")) << text;
    EXPECT_TRUE(s.forge.calls().empty());
    EXPECT_EQ(s.f.info("elephant")->git_status, GitStatus::None);
    EXPECT_TRUE(s.f.app.host.events().empty());
}

TEST(CreatePr, BranchNamesThatAreNoBranchMoveNoRemoteRefAndOpenNothing)
{
    ForgeAgents s;
    s.f.add_agent("a");
    s.f.commit_in_agent("a", "feature.txt", "feature\n");
    // Gives the remote a branch x, so that a deletion through ":x" or an overwrite through
    // "main:refs/heads/x" would have something to hit and would show in refs.
    s.f.repo.git({"push", "-q", "origin", "main:refs/heads/x"});
    // The workspace's main is rewritten: only a forced push could put it over the remote's.
    s.f.repo.git({"commit", "-q", "--amend", "-m", "rewritten"});
    // Lists the remote's refs with their object ids, so a ref that was moved, added or deleted
    // makes the text differ.
    auto refs = [&] { return s.f.repo.git_in(s.f.repo.remote(), {"for-each-ref", "--format=%(refname) %(objectname)"}); };
    auto before = refs();

    // Read as push refspecs, "+main" forces, ":x" deletes and "main:refs/heads/x" writes to
    // another branch. "a..b" is not a valid ref name, and "-x" could be taken for an option.
    for (std::string branch : {"+main", ":x", "main:refs/heads/x", "a..b", "-x"}) {
        s.f.app.state->agent_list.lock()->back()->set_worktree_branch(branch);
        EXPECT_EQ(s.f.fails("create_pr", {{"agentId", "a"}}), "Invalid path: Invalid branch name: " + branch);
        EXPECT_EQ(refs(), before) << branch;
    }
    // A good branch name is put back first, so the base branch is what the second loop's refusals
    // are about.
    s.f.app.state->agent_list.lock()->back()->set_worktree_branch("vorn/a");
    for (std::string base : {"+main", "main:refs/heads/x"}) {
        s.f.app.state->agent_list.lock()->back()->set_source_branch(base);
        EXPECT_EQ(s.f.fails("create_pr", {{"agentId", "a"}}), "Invalid path: Invalid branch name: " + base);
        EXPECT_EQ(refs(), before) << base;
    }
    EXPECT_TRUE(s.forge.calls().empty());
    EXPECT_EQ(s.f.info("a")->git_status, GitStatus::None);
    EXPECT_TRUE(s.f.app.host.events().empty());
}

TEST(CreatePr, NoForgeAndForgeFailuresLeaveTheAgentAsItWas)
{
    ForgeAgents s;
    s.f.add_agent("elephant");
    EnvVar fail("FAKE_FORGE_MODE", "fail");
    // The push comes before the forge call and succeeds here, so the error is the one from gh, and
    // the agent's status still must not change.
    EXPECT_EQ(s.f.fails("create_pr", {{"agentId", "elephant"}}),
        "Failed to spawn agent process: gh pr create failed: HTTP 422: Validation Failed\n");
    // This host is neither GitHub nor GitLab, so no forge is detected from here on, although the
    // fake gh and glab are still on PATH.
    s.f.repo.git({"remote", "set-url", "origin", "https://example.org/vorn-test/repo.git"});
    // Refused before the push: the branch of an agent that never had a pull request stays unpushed.
    s.f.add_agent("giraffe");
    EXPECT_EQ(s.f.fails("create_pr", {{"agentId", "giraffe"}}),
        "No supported forge detected. PR creation requires GitHub (gh) or GitLab (glab).");
    EXPECT_EQ(s.f.repo.git_in(s.f.repo.remote(), {"branch", "--list", *s.f.info("giraffe")->worktree_branch}), "");
    EXPECT_EQ(s.f.fails("create_pr", {{"agentId", "elephant"}}),
        "No supported forge detected. PR creation requires GitHub (gh) or GitLab (glab).");
    EXPECT_EQ(s.f.info("elephant")->git_status, GitStatus::None);
    EXPECT_TRUE(s.f.app.host.events().empty());
}

TEST(PullCommands, PullReportsConflictsAndAbortPullBacksOut)
{
    GitAgentFixture f({.with_remote = true});
    // Makes a pull of diverged branches merge, whatever the user's own Git settings say; a rebase
    // would stop in another state.
    f.repo.git({"config", "pull.rebase", "false"});
    diverge_for_pull_conflict(f.repo);
    // Taken after the branches diverge and before the pull, so it is the commit that the abort has
    // to come back to.
    auto head = f.repo.git({"rev-parse", "HEAD"});
    // Conflicts are no command error: the call succeeds, and its answer carries success false with
    // the list of files.
    auto pulled = f.ok("pull_branch", {{"workspacePath", f.repo.dir()}});
    EXPECT_EQ(pulled, parse_json(R"({"success":false,"conflicts":[{"file_path":"a.txt","conflict_type":"BothModified"},
        {"file_path":"b.txt","conflict_type":"BothModified"}],"error":null})")
                          .value());
    EXPECT_EQ(f.ok("abort_pull", {{"workspacePath", f.repo.dir()}}), nullptr);
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    // The first abort ended the merge, so a second one finds nothing to abort and passes on Git's
    // own error.
    EXPECT_TRUE(f.fails("abort_pull", {{"workspacePath", f.repo.dir()}}).starts_with("Failed to spawn agent process: Git error: "));
    EXPECT_TRUE(f.app.host.events().empty());
    EXPECT_TRUE(f.fails("pull_branch", Json::object()).starts_with("invalid args `workspacePath` for command `pull_branch`"));
}

TEST(ResolveConflictsWithAgent, StartsAMergeAgentInTheWorkspaceAndLeavesTheConflictedAgentAlone)
{
    ForgeAgents s;
    auto& f = s.f;
    // The agent is marked Conflicted by hand, with no merge behind it, so the refusal below shows
    // that the command looks at the workspace and not at this status.
    f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Conflicted});
    // Without a merge stopped in the workspace there is nothing to resolve.
    EXPECT_EQ(f.fails("resolve_conflicts_with_agent", {{"agentId", "a"}}), "No merge conflicts to resolve in " + f.repo.dir());
    f.commit_in_agent("a", "README.md", "agent's\n");
    // Both sides now change README.md differently, so the merge below stops with a conflict and a
    // non-zero exit code.
    f.repo.write("README.md", "user's\n");
    f.repo.commit_all("user's README");
    auto merged = f.repo.try_git(f.repo.path(), {"merge", "vorn/a"});
    EXPECT_NE(merged.exit_code, 0) << merged.stdout_text << merged.stderr_text;
    // Added once the merge has stopped, so the lack of conflicts cannot be the reason for this
    // agent's refusal.
    f.add_agent("nosource");
    f.app.state->agent_list.lock()->back()->set_source_branch(std::nullopt);
    EXPECT_EQ(f.fails("resolve_conflicts_with_agent", {{"agentId", "nosource"}}), "Source branch not set");
    EXPECT_EQ(f.fails("resolve_conflicts_with_agent", {{"agentId", "missing"}}), "Agent not found");

    auto info = f.ok("resolve_conflicts_with_agent", {{"agentId", "a"}});
    EXPECT_EQ(info["name"], "Merge Agent");
    EXPECT_EQ(info["agent_type"], "ClaudeCode");
    // The merge agent works directly in the user's workspace: that folder is given as its worktree
    // path, and its workspace path is null.
    EXPECT_EQ(info["workspace_path"], nullptr);
    EXPECT_EQ(info["worktree_path"], f.repo.dir());
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Conflicted);
    auto spawned = f.app.host.events_named("agent-spawned");
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].payload["id"], info["id"]);
    EXPECT_TRUE(f.app.host.events_named("git-status-changed").empty());

    // The first merge agent is still listed, so the second one gets a numbered name.
    auto second = f.ok("resolve_conflicts_with_agent", {{"agentId", "a"}});
    EXPECT_EQ(second["name"], "Merge Agent 2");
    // Both agents have the user's own repository as their worktree path, so removing them must not
    // delete that folder as it might an ordinary worktree.
    f.ok("remove_agent", {{"agentId", info["id"]}});
    f.ok("remove_agent", {{"agentId", second["id"]}});
    EXPECT_TRUE(std::filesystem::exists(f.repo.path() / ".git"));
    EXPECT_TRUE(std::filesystem::exists(f.repo.path() / "README.md"));
}

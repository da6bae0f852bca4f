/*
 * Runs the two conflict resolvers against real repositories whose pull stopped on conflicts, after
 * checking the plain name and instruction builders on their own. The pull resolver is started
 * through the dispatcher, the merge agent by calling start_merge_agent. The fake agent programs
 * write their folder, arguments or typed input to files named by environment variables, so those
 * are set before a start and the files are polled after it. The later checks are mostly about what
 * must not change: the user's checkout and its unfinished merge outlive stopping, removal and
 * orphan clean-up.
 */
#include "lifecycle/conflict_agents.h"

#include "agent/agent_adapter.h"
#include "app/app_state.h"
#include "support/forge_support.h"
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"
#include "support/whole_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::EnvVar;
using test::LifecycleFixture;
using test::TempDir;
using test::TestRepo;

// Waits until the file holds text (the fake agent writes its record and input as it starts).
bool wait_for_file_text(fs::path const& path, std::string const& text)
{
    // 400 tries with 25 ms between them give the program about 10 seconds. A file that does not
    // exist yet reads as empty text, so it just counts as one more miss.
    for (int i = 0; i < 400; ++i) {
        if (read_file(path).value_or("").find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

// A repository whose pull stopped on conflicts in a.txt (UU) and b.txt (AA).
struct PulledIntoConflict {
    // The repository member is complete before this body runs, so the body can already make its
    // branches diverge and pull into it.
    PulledIntoConflict()
    {
        test::diverge_for_pull_conflict(repo);
        // The pull is meant to stop on conflicts and exit with a failure, hence try_git. Rebasing
        // is turned off so that the pull merges and leaves a MERGE_HEAD, which
        // conflicts_to_resolve looks for once no file is unmerged.
        repo.try_git(repo.path(), {"-c", "pull.rebase=false", "pull", "-q"});
    }
    TestRepo repo {{.with_remote = true}};
};

// Everything in the user's checkout is still there: the repository, its files and the merge.
void expect_checkout_intact(TestRepo const& repo)
{
    EXPECT_TRUE(fs::exists(repo.path() / ".git"));
    EXPECT_TRUE(fs::exists(repo.path() / "README.md"));
    EXPECT_TRUE(fs::exists(repo.path() / "a.txt"));
    // Exit code 0 means MERGE_HEAD still resolves: the merge was neither aborted nor committed.
    EXPECT_EQ(repo.try_git(repo.path(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).exit_code, 0);
}

}

TEST(ConflictAgents, MergeAgentNamesCountEveryAgentWhoseNameStartsSo)
{
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // The number comes from how many names match, not from the numbers in them: "Merge Agent 2"
    // alone counts as 1 and gives "Merge Agent 2" again. "Merge Agents" matches the prefix while
    // "merge agent" does not, so the last row also counts 1.
    std::vector<Case> const cases {
        {{}, "Merge Agent"},
        {{"Agent Elephant"}, "Merge Agent"},
        {{"Merge Agent"}, "Merge Agent 2"},
        {{"Merge Agent", "Merge Agent 2"}, "Merge Agent 3"},
        {{"Merge Agent 2"}, "Merge Agent 2"},
        {{"Merge Agents", "merge agent", "Pull Conflict Resolver"}, "Merge Agent 2"},
    };
    for (auto const& c : cases) {
        AgentList list;
        for (auto const& name : c.names)
            list.push_back(create_agent(AgentType::ClaudeCode, name));
        EXPECT_EQ(merge_agent_name(count_merge_agents(list)), c.expected) << testing::PrintToString(c.names);
    }
}

TEST(ConflictAgents, InstructionTexts)
{
    EXPECT_EQ(pull_conflict_instruction({"a.txt", "b.txt"}),
        "Resolve the following merge conflicts from a git pull. The files with conflict markers are: a.txt, b.txt. "
        "Resolve all <<<<<<< markers, keeping the intent of both sides. After resolving, stage the files with git add "
        "and complete the merge with git commit. Do NOT add new features or refactor \xE2\x80\x94 only resolve conflicts.");
    // An empty list is a real input: it is what a merge leaves whose conflicts were staged but not
    // yet committed.
    EXPECT_TRUE(pull_conflict_instruction({}).starts_with(
        "Resolve the following merge conflicts from a git pull. The files with conflict markers are: . Resolve"));
    EXPECT_EQ(merge_agent_instruction("vorn/elephant", "main"),
        "This workspace has an in-progress merge from branch 'vorn/elephant' into 'main'. Please complete the merge "
        "by resolving any conflicts and ensuring all changes are properly merged. When everything is resolved, stage "
        "the changes and commit to complete the merge. If you encounter any non-obvious conflicts where the intent is "
        "unclear, ask the user what they'd prefer before deciding.");
}

TEST(ConflictAgents, PullResolverWorksInTheWorkspaceAndRemovingItDeletesNothing)
{
    LifecycleFixture lifecycle;
    PulledIntoConflict pulled;
    auto const& repo = pulled.repo;
    auto record = lifecycle.app.home.temp() / "record.json";
    // Set before the start, since the program gets its environment when it is launched.
    EnvVar recording("FAKE_AGENT_RECORD", record.string());

    auto info = lifecycle.ok("resolve_pull_conflicts", {{"workspacePath", repo.dir()}});
    EXPECT_EQ(info["name"], "Pull Conflict Resolver");
    EXPECT_EQ(info["agent_type"], "ClaudeCode");
    EXPECT_EQ(info["workspace_path"], repo.dir());
    // The resolver is given the folder as its workspace alone. With no worktree path or branch on
    // record, its removal has nothing to delete.
    EXPECT_EQ(info["worktree_path"], nullptr);
    EXPECT_EQ(info["worktree_branch"], nullptr);
    EXPECT_EQ(info["source_branch"], nullptr);
    auto spawned = lifecycle.app.host.events_named("agent-spawned");
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].payload["id"], info["id"]);
    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {info["id"].get<std::string>()});

    ASSERT_TRUE(wait_for_file_text(record, "\"cwd\""));
    auto recorded = parse_json(read_file(record).value_or("")).value_or(Json::object());
    EXPECT_EQ(recorded["cwd"], repo.dir());
    auto argv = recorded["argv"].dump();
    EXPECT_NE(argv.find("The files with conflict markers are: a.txt, b.txt."), std::string::npos) << argv;
    // No worktree or branch was made for it.
    EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find(".worktrees"), std::string::npos);

    // Removal comes first, so the clean-up then meets the folder with no listed agent and no
    // active id to spare it.
    lifecycle.ok("remove_agent", {{"agentId", info["id"]}});
    lifecycle.ok("cleanup_orphan_worktrees", {{"workspacePaths", {repo.dir()}}, {"activeAgentIds", Json::array()}});
    expect_checkout_intact(repo);
}

TEST(ConflictAgents, PullResolverWithoutClaudeIsACodexAgent)
{
    LifecycleFixture lifecycle;
    PulledIntoConflict pulled;
    // A search path with the fake codex and python, but no claude.
    TempDir bin;
    {
        // The inner scope closes the stream, so the script is fully on disk before anything tries
        // to run it.
        std::ofstream wrapper(bin.path() / "codex");
        wrapper << "#!/bin/sh\nexec '" << VORN_FAKE_BIN_DIR << "/codex' \"$@\"\n";
    }
    // A file made by a stream has no execute permission, and without it the search path would not
    // yield a codex to run.
    fs::permissions(bin.path() / "codex", fs::perms::owner_all);
    EnvVar path("PATH", bin.path().string() + ":/usr/bin:/bin");
    auto record = lifecycle.app.home.temp() / "record.json";
    EnvVar recording("FAKE_AGENT_RECORD", record.string());

    auto info = lifecycle.ok("resolve_pull_conflicts", {{"workspacePath", pulled.repo.dir()}});
    EXPECT_EQ(info["agent_type"], "Codex");
    ASSERT_TRUE(wait_for_file_text(record, "\"cwd\""));
    auto argv = parse_json(read_file(record).value_or("")).value_or(Json::object())["argv"].dump();
    EXPECT_NE(argv.find("The files with conflict markers are: a.txt, b.txt."), std::string::npos) << argv;
}

TEST(ConflictAgents, ResolversStartOnlyWhereAMergeStopped)
{
    LifecycleFixture lifecycle;
    TestRepo clean;
    // This edit shows up in git's status but is not unmerged, so a changed file alone must not
    // pass for a conflict.
    clean.write("README.md", "the user's uncommitted edit\n");
    auto not_a_repository = lifecycle.app.home.temp() / "plain";
    fs::create_directories(not_a_repository);
    // A merge whose conflicts the user already staged is still one to complete.
    PulledIntoConflict staged;
    // Staging clears the unmerged entries but leaves MERGE_HEAD, so conflicts_to_resolve answers
    // an empty list instead of an error.
    staged.repo.git({"add", "-A"});

    // Both resolvers go through conflicts_to_resolve, so for the same folder their refusals must
    // read the same.
    for (auto const& folder : {clean.path(), not_a_repository}) {
        auto text = lifecycle.fails("resolve_pull_conflicts", {{"workspacePath", folder.string()}});
        auto merge_agent = start_merge_agent(*lifecycle.app.state, lifecycle.app.host,
            MergeAgentRequest {.workspace = folder, .branch = "vorn/a", .target = "main"});
        ASSERT_FALSE(merge_agent) << folder;
        EXPECT_EQ(merge_agent.error().shown(), text);
        if (folder == clean.path()) {
            EXPECT_EQ(text, "No merge conflicts to resolve in " + folder.string());
        } else {
            EXPECT_TRUE(text.starts_with("Not a git repository: ")) << text;
        }
    }
    // start_pull_conflict_resolver has no such check itself, so this refusal comes from the
    // command's way there.
    EXPECT_EQ(lifecycle.fails("resolve_pull_conflicts", {{"workspacePath", "."}}), "Invalid path: . is not an absolute path");
    // The conflict check runs before an agent is created, so a refusal leaves neither a list entry
    // nor an event.
    EXPECT_TRUE(lifecycle.listed_ids().empty());
    EXPECT_TRUE(lifecycle.app.host.events_named("agent-spawned").empty());

    auto info = lifecycle.ok("resolve_pull_conflicts", {{"workspacePath", staged.repo.dir()}});
    EXPECT_EQ(info["name"], "Pull Conflict Resolver");
    EXPECT_TRUE(start_merge_agent(*lifecycle.app.state, lifecycle.app.host,
        MergeAgentRequest {.workspace = staged.repo.path(), .branch = "vorn/a", .target = "main"}));
    // Two agents may work in the same stopped merge: one resolver does not keep another from
    // starting.
    EXPECT_EQ(lifecycle.listed_ids().size(), 2u);
}

TEST(ConflictAgents, MergeAgentWorksInTheWorkspaceAsAFreeAgentAndGetsItsInstructionTyped)
{
    LifecycleFixture lifecycle;
    PulledIntoConflict pulled;
    auto const& repo = pulled.repo;
    auto input = lifecycle.app.home.temp() / "input.txt";
    EnvVar typed("FAKE_AGENT_INPUT", input.string());
    // This agent is listed but never started. It brings the count to 1, so the next one is named
    // "Merge Agent 2" and the tooltip speaks of 2 agents.
    lifecycle.app.state->agent_list.lock()->push_back(create_agent(AgentType::Codex, "Merge Agent"));

    auto info = start_merge_agent(*lifecycle.app.state, lifecycle.app.host,
        MergeAgentRequest {.type = AgentType::Codex, .workspace = repo.path(), .branch = "vorn/elephant", .target = "main"});
    ASSERT_TRUE(info) << info.error().shown();
    EXPECT_EQ(info->name, "Merge Agent 2");
    EXPECT_EQ(info->agent_type, AgentType::Codex);
    // The folder is set as the worktree path and the start gets no workspace, which is what makes
    // it a free agent.
    EXPECT_EQ(info->workspace_path, std::nullopt);
    EXPECT_EQ(info->worktree_path, repo.path());
    EXPECT_EQ(lifecycle.listed_ids().back(), info->id);
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (2 agents)");
    ASSERT_TRUE(wait_for_file_text(input, "in-progress merge from branch 'vorn/elephant' into 'main'"));

    // Stopping and removing it, and the orphan clean-up, leave the user's checkout alone.
    lifecycle.ok("stop_agent", {{"agentId", info->id}});
    expect_checkout_intact(repo);
    // The first agent was stopped; this second one goes through remove_agent while still listed,
    // the command that deletes an agent's files.
    auto again = start_merge_agent(*lifecycle.app.state, lifecycle.app.host,
        MergeAgentRequest {.type = AgentType::ClaudeCode, .workspace = repo.path(), .branch = "b", .target = "main"});
    ASSERT_TRUE(again) << again.error().shown();
    lifecycle.ok("remove_agent", {{"agentId", again->id}});
    lifecycle.ok("cleanup_orphan_worktrees", {{"workspacePaths", {repo.dir()}}, {"activeAgentIds", Json::array()}});
    expect_checkout_intact(repo);
}

}

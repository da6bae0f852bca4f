/*
 * Calls the git query commands by name through AppFixture, as the page would, and compares their
 * replies and error texts with exact expectations. The tests build temporary repositories and, for
 * commands that take an agent id, add agents without a program to the app's list. Two tests also
 * hold something back, git itself in one and a repository lock in the other, to show that the
 * agent list stays free while git runs and that branch queries wait for a writer.
 */
#include "base/ignore_error.h"
#include "support/app_fixture.h"
#include "support/programless_agent.h"
#include "support/test_repo.h"

#include <future>
#include <gtest/gtest.h>
#include <shared_mutex>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Describes one agent for add_agent. The tests fill it by position, so the order of the fields
// matters: {"no-folder"} has no folder at all, and a std::nullopt in second place skips the
// worktree to give only a workspace.
struct AgentSetup {
    std::string id;
    std::optional<std::filesystem::path> worktree;
    std::optional<std::filesystem::path> workspace;
    std::optional<std::string> source_branch;
    GitStatus git_status = GitStatus::None;
};

// Appends an agent that has no program. Replies can be expected in the order of these calls, and
// front() is the first agent added. The agent is complete before it is pushed, and the list's lock
// is held for that one statement only.
void add_agent(AppFixture& app, AgentSetup const& setup)
{
    auto agent = std::make_shared<ProgramlessAgent>(setup.id);
    if (setup.workspace)
        ignore_error(agent->spawn(setup.workspace, "", app.host, nullptr), "a programless agent only notes its folder");
    if (setup.worktree)
        agent->set_worktree_path(*setup.worktree);
    agent->set_source_branch(setup.source_branch);
    agent->set_git_status(setup.git_status);
    app.state->agent_list.lock()->push_back(std::move(agent));
}

// Builds the expected record of one changed file. committed is false as soon as the working tree
// holds a change to the file, even if a commit has touched it too.
Json change(std::string path, uint64_t insertions, uint64_t deletions, std::string status, bool committed)
{
    return {{"path", path}, {"insertions", insertions}, {"deletions", deletions}, {"status", status}, {"committed", committed}};
}

}

// A key that is missing and a value of the wrong type give different texts, and both name the
// argument and the command. The folder /w need not exist, since each case that uses it fails on
// another argument before the folder is looked at.
TEST(GitQueryCommands, ArgumentsAreCheckedBeforeAnyWork)
{
    AppFixture app;
    struct Case {
        std::string command;
        Json args;
        std::string text;
    };
    std::vector<Case> const cases {
        {"get_diff", Json::object(), "invalid args `agentId` for command `get_diff`: command get_diff missing required key agentId"},
        {"get_branch_diff", {{"agentId", 5}}, "invalid args `agentId` for command `get_branch_diff`: invalid type: integer `5`, expected a string"},
        {"get_file_diff", {{"agentId", "a"}}, "invalid args `filePath` for command `get_file_diff`: command get_file_diff missing required key filePath"},
        {"get_default_branch", {{"workspacePath", nullptr}}, "invalid args `workspacePath` for command `get_default_branch`: invalid type: null, expected a string"},
        {"get_workspace_branch_diff", {{"workspacePath", "/w"}, {"targetBranch", 1}}, "invalid args `targetBranch` for command `get_workspace_branch_diff`: invalid type: integer `1`, expected a string"},
        {"get_workspace_branch_file_diff", {{"workspacePath", "/w"}, {"targetBranch", "main"}}, "invalid args `filePath` for command `get_workspace_branch_file_diff`: command get_workspace_branch_file_diff missing required key filePath"},
        {"get_commit_file_diff", {{"workspacePath", "/w"}, {"filePath", "f"}}, "invalid args `commitHash` for command `get_commit_file_diff`: command get_commit_file_diff missing required key commitHash"},
        {"get_branch_status", Json::object(), "invalid args `workspacePath` for command `get_branch_status`: command get_branch_status missing required key workspacePath"},
        {"list_branches", {{"workspacePath", true}}, "invalid args `workspacePath` for command `list_branches`: invalid type: boolean `true`, expected a string"},
        {"check_git_repo", Json::object(), "invalid args `path` for command `check_git_repo`: command check_git_repo missing required key path"},
        {"init_git_repo", {{"path", Json::array()}}, "invalid args `path` for command `init_git_repo`: invalid type: sequence, expected a string"},
        {"get_branch_commits", {{"workspacePath", "/w"}, {"targetBranch", Json::object()}}, "invalid args `targetBranch` for command `get_branch_commits`: invalid type: map, expected a string"},
        {"get_commit_files", {{"commitHash", "abcd"}}, "invalid args `workspacePath` for command `get_commit_files`: command get_commit_files missing required key workspacePath"},
        // A refused hash or branch never reaches git.
        {"get_commit_files", {{"workspacePath", "/w"}, {"commitHash", "HEAD"}}, "Invalid path: Invalid commit hash: HEAD"},
        {"get_commit_file_diff", {{"workspacePath", "/w"}, {"commitHash", "--all"}, {"filePath", "f"}}, "Invalid path: Invalid commit hash: --all"},
        {"get_branch_commits", {{"workspacePath", "/w"}, {"targetBranch", "-x"}}, "Invalid path: Invalid branch name: -x"},
        {"get_workspace_branch_diff", {{"workspacePath", "/w"}, {"targetBranch", "--cached"}}, "Invalid path: Invalid branch name: --cached"},
    };
    // found is checked apart from ok: a command that is not registered would fail as well, but for
    // the wrong reason.
    for (auto const& c : cases) {
        auto result = app.call(c.command, c.args);
        EXPECT_TRUE(result.found) << c.command;
        EXPECT_FALSE(result.ok) << c.command;
        EXPECT_EQ(result.error_text(), c.text);
    }
    // Its one argument is optional, so it succeeds without any, even when there are no agents.
    EXPECT_TRUE(app.call("get_unified_diff").ok);
}

// Takes the three commands that diff one agent through each way an id can turn out: unknown,
// without a folder, with a worktree that is gone, and with a workspace only.
TEST(AgentDiffCommands, FindingTheAgentAndItsFolder)
{
    AppFixture app;
    TestRepo repo;
    repo.write("README.md", "hello\nagain\n");
    add_agent(app, {"no-folder"});
    add_agent(app, {"workspace-only", std::nullopt, repo.path()});
    // This path is never created, so the agent names a worktree that is not on disk.
    auto gone = repo.path() / "deleted-worktree";
    add_agent(app, {"gone", gone});

    for (std::string command : {"get_diff", "get_branch_diff", "get_file_diff"}) {
        // filePath goes to all three commands although only get_file_diff declares it; the other
        // two still get as far as looking for the agent.
        auto missing = app.call(command, {{"agentId", "nope"}, {"filePath", "README.md"}});
        EXPECT_EQ(missing.error_text(), "Agent nope not found") << command;
        // The agent list is free again.
        EXPECT_EQ(app.state->agent_list.lock()->size(), 3u);

        auto gone_result = app.call(command, {{"agentId", "gone"}, {"filePath", "README.md"}});
        EXPECT_EQ(gone_result.error_text(), "Worktree directory missing: " + gone.string()) << command;
    }
    // Ids match exactly.
    EXPECT_EQ(app.call("get_diff", {{"agentId", "NO-FOLDER"}}).error_text(), "Agent NO-FOLDER not found");

    // Without a folder the reply still has its full shape, with an empty path and totals of 0, so
    // a reader needs no special case.
    Json const empty {{"agent_id", "no-folder"}, {"worktree_path", ""}, {"changes", Json::array()}, {"total_insertions", 0}, {"total_deletions", 0}};
    EXPECT_EQ(app.call("get_diff", {{"agentId", "no-folder"}}).value, empty);
    EXPECT_EQ(app.call("get_branch_diff", {{"agentId", "no-folder"}}).value, empty);
    EXPECT_EQ(app.call("get_file_diff", {{"agentId", "no-folder"}, {"filePath", "README.md"}}).value, "");

    auto workspace = app.call("get_diff", {{"agentId", "workspace-only"}});
    ASSERT_TRUE(workspace.ok) << workspace.error_text();
    // With no worktree of its own, the agent's workspace is what worktree_path reports.
    EXPECT_EQ(workspace.value["worktree_path"], repo.dir());
    // README.md is committed with the line "hello"; the file written above adds "again", hence 1
    // insertion and 0 deletions.
    EXPECT_EQ(workspace.value["changes"], Json::array({change("README.md", 1, 0, "Modified", false)}));
    auto file = app.call("get_file_diff", {{"agentId", "workspace-only"}, {"filePath", "README.md"}});
    // Only the unchanged line and the added one are compared, which leaves the diff's header lines
    // open.
    EXPECT_TRUE(file.value.get<std::string>().ends_with(" hello\n+again\n"));
    // A path that leaves the folder is never read.
    repo.write("../outside.txt", "secret\n");
    EXPECT_EQ(app.call("get_file_diff", {{"agentId", "workspace-only"}, {"filePath", "../outside.txt"}}).value, "");
}

// A file that is both committed and edited again must be listed once, and an agent that is merged,
// has no folder or lost its worktree is left out without failing the others.
TEST(AgentDiffCommands, UnifiedDiffMergesBranchAndWorkingViews)
{
    AppFixture app;
    TestRepo repo;
    auto worktree = repo.add_worktree("agent", "vorn/agent");
    repo.write_in(worktree, "committed.txt", "c\nc\n");
    // Committed here with one line and rewritten below with three, so that the branch view and the
    // working view both contain it.
    repo.write_in(worktree, "edited-again.txt", "one\n");
    repo.commit_all_in(worktree, "agent work");
    repo.write_in(worktree, "edited-again.txt", "one\ntwo\nthree\n");
    repo.write_in(worktree, "README.md", "hello\nworking\n");
    repo.write_in(worktree, "untracked.txt", "u\n");

    auto other = repo.add_worktree("other", "vorn/other");
    auto deleted = repo.add_worktree("deleted", "vorn/deleted");
    // Only the folder goes; the agent added below still points to it and has to be passed over.
    std::filesystem::remove_all(deleted);

    add_agent(app, {"agent", worktree, std::nullopt, "main"});
    // It shares its worktree with the agent "clean" below, which is listed, so the Merged status
    // alone accounts for its absence.
    add_agent(app, {"merged", other, std::nullopt, "main", GitStatus::Merged});
    add_agent(app, {"no-folder"});
    add_agent(app, {"deleted", deleted});
    // Without a source branch the base is "main".
    add_agent(app, {"clean", other});

    auto result = app.call("get_unified_diff");
    ASSERT_TRUE(result.ok) << result.error_text();
    // The branch's files come first, then those changed only in the working tree. edited-again.txt
    // keeps the branch view's 1 insertion and "Added", and only its committed flag turns false.
    // The total is 2 + 1 + 1 + 1 = 5.
    Json const expected = Json::array({
        {{"agent_id", "agent"}, {"worktree_path", worktree.string()},
            {"changes", Json::array({change("committed.txt", 2, 0, "Added", true), change("edited-again.txt", 1, 0, "Added", false), change("README.md", 1, 0, "Modified", false), change("untracked.txt", 1, 0, "Added", false)})},
            {"total_insertions", 5}, {"total_deletions", 0}},
        {{"agent_id", "clean"}, {"worktree_path", other.string()}, {"changes", Json::array()}, {"total_insertions", 0},
            {"total_deletions", 0}},
    });
    EXPECT_EQ(result.value, expected);
    // One agent's record alone; none for an agent that is merged or unknown.
    EXPECT_EQ(app.call("get_unified_diff", {{"agentId", "clean"}}).value, Json::array({expected[1]}));
    EXPECT_EQ(app.call("get_unified_diff", {{"agentId", "merged"}}).value, Json::array());
    EXPECT_EQ(app.call("get_unified_diff", {{"agentId", "nobody"}}).value, Json::array());

    // A base that does not exist: the working-tree changes once, none committed.
    app.state->agent_list.lock()->front()->set_source_branch("no-such-branch");
    // Now edited-again.txt is measured from the last commit, where it had one line: three lines
    // make it 2 insertions and "Modified", not 1 and "Added". committed.txt drops out, as it has
    // not changed since that commit.
    auto fallback = app.call("get_unified_diff");
    EXPECT_EQ(fallback.value[0]["changes"],
        Json::array({change("README.md", 1, 0, "Modified", false), change("edited-again.txt", 2, 0, "Modified", false),
            change("untracked.txt", 1, 0, "Added", false)}));

    // This worktree's branch has no commits beyond main, so there is nothing to list.
    auto branch = app.call("get_branch_diff", {{"agentId", "clean"}});
    EXPECT_EQ(branch.value["changes"], Json::array());
}

// If the list were locked while git runs, the get_diff call below could not answer until the gate
// opens, and the gate opens only after that call.
TEST(AgentDiffCommands, NoGitRunsUnderTheAgentListLock)
{
    AppFixture app;
    TestRepo repo;
    // git waits until the test lets it go; meanwhile the agent list must be free.
    TempDir bin;
    // The script looks for this file every 0.05 s and then replaces itself with the real git and
    // the same arguments, so output and exit status are git's own.
    auto gate = bin.path() / "gate";
    repo.write_in(bin.path(), "git",
        "#!/bin/sh\nwhile [ ! -e '" + gate.string() + "' ]; do sleep 0.05; done\nexec '" + real_git_path() + "' \"$@\"\n");
    // Without permission to execute it, the search through PATH would pass over this script and
    // find the system's git.
    std::filesystem::permissions(bin.path() / "git", std::filesystem::perms::owner_all);
    add_agent(app, {"agent", repo.path()});
    // The script's folder stands first so that its git is found before the system's. PATH is
    // changed before the second thread starts, because changing the environment while another
    // thread reads it is a race.
    EnvVar path("PATH", bin.path().string() + ":/usr/bin:/bin");

    // std::launch::async starts the call on its own thread; a deferred one would not begin until
    // get().
    auto pending = std::async(std::launch::async, [&] { return app.call("get_unified_diff", Json::object(), 120000); });
    // While git is held, other agent commands still find the list free.
    EXPECT_EQ(app.call("get_diff", {{"agentId", "nope"}}).error_text(), "Agent nope not found");
    // The file has to exist before get(), which would otherwise wait for a git that is itself
    // waiting for this file.
    repo.write_in(bin.path(), "gate", "");
    auto result = pending.get();
    EXPECT_TRUE(result.ok) << result.error_text();
    EXPECT_EQ(result.value.size(), 1u);
}

// Asks the workspace commands about one repository whose local main is a single commit ahead of
// its remote; most numbers below follow from that commit.
TEST(WorkspaceCommands, AnswerThroughTheDispatcher)
{
    AppFixture app;
    TestRepo repo({.with_remote = true});
    // Sets refs/remotes/origin/HEAD, the reference that records which branch is the remote's
    // default.
    repo.git({"remote", "set-head", "origin", "main"});
    std::string const workspace = repo.dir();
    repo.write("a.txt", "a\n");
    // Never pushed, which is why the status below reads 1 ahead and 0 behind.
    auto hash = repo.commit_all("add a");

    EXPECT_EQ(app.call("get_default_branch", {{"workspacePath", workspace}}).value, "main");
    EXPECT_EQ(app.call("check_git_repo", {{"path", workspace}}).value, true);
    EXPECT_EQ(app.call("list_branches", {{"workspacePath", workspace}}).value, Json::array({"main"}));
    // The parentheses around the expected Json are needed: the macro would otherwise split the
    // braced list at its commas.
    EXPECT_EQ(app.call("get_branch_status", {{"workspacePath", workspace}}).value,
        (Json {{"ahead", 1}, {"behind", 0}, {"local_branch", "main"}, {"remote_branch", "origin/main"}, {"has_remote", true}, {"push_remote", "origin"}}));

    // A null for an optional argument counts as leaving it out, not as a value of the wrong type.
    auto commits = app.call("get_branch_commits", {{"workspacePath", workspace}, {"targetBranch", nullptr}});
    ASSERT_TRUE(commits.ok) << commits.error_text();
    EXPECT_EQ(commits.value["ahead"][0]["hash"], hash);
    EXPECT_EQ(commits.value["behind"], Json::array());

    EXPECT_EQ(app.call("get_commit_files", {{"workspacePath", workspace}, {"commitHash", hash}}).value,
        Json::array({change("a.txt", 1, 0, "Added", true)}));
    // The first 7 characters of the hash are enough to name the commit.
    auto file = app.call("get_commit_file_diff", {{"workspacePath", workspace}, {"commitHash", hash.substr(0, 7)}, {"filePath", "a.txt"}});
    EXPECT_TRUE(file.value.get<std::string>().ends_with("+a\n")) << file.value;

    // Against the remote copy of main: a commit made only locally is nothing the remote has, so
    // nothing is listed and the file is shown as it lies in the workspace.
    auto remote = app.call("get_workspace_branch_diff", {{"workspacePath", workspace}});
    EXPECT_EQ(remote.value["changes"], Json::array());
    auto remote_file = app.call("get_workspace_branch_file_diff", {{"workspacePath", workspace}, {"filePath", "a.txt"}, {"targetBranch", "main"}});
    EXPECT_TRUE(remote_file.value.get<std::string>().ends_with("+a\n")) << remote_file.value;

    // The path is absolute and so passes the argument check; that the folder is missing is noticed
    // later and has its own text.
    EXPECT_EQ(app.call("get_default_branch", {{"workspacePath", (repo.path() / "gone").string()}}).error_text(),
        "Invalid path: Working directory does not exist: " + (repo.path() / "gone").string());

    TempDir fresh;
    // The same question is asked before and after init_git_repo, so the change from false to true
    // is its doing.
    EXPECT_EQ(app.call("check_git_repo", {{"path", fresh.path().string()}}).value, false);
    EXPECT_EQ(app.call("init_git_repo", {{"path", fresh.path().string()}}).value, nullptr);
    EXPECT_EQ(app.call("check_git_repo", {{"path", fresh.path().string()}}).value, true);
    // A missing folder is not created: starting git in it fails, and the system's error 2 is
    // passed on.
    EXPECT_EQ(app.call("init_git_repo", {{"path", (fresh.path() / "missing").string()}}).error_text(),
        "Failed to run git init: No such file or directory (os error 2)");
}

// A relative path would be resolved against the program's own working folder and could reach a
// repository nobody named. The 17 commands are each tried with 4 such folders, the empty one
// included, which makes 68 calls.
TEST(WorkspaceCommands, FoldersMustBeAbsoluteNeverOurOwnWorkingFolder)
{
    AppFixture app;
    // key is the name under which the command takes its folder; more holds its other required
    // arguments, so that a missing one cannot be the error reported.
    struct Case {
        std::string command;
        std::string key;
        Json more;
    };
    std::vector<Case> const cases {
        {"get_default_branch", "workspacePath", Json::object()},
        {"list_branches", "workspacePath", Json::object()},
        {"get_branch_status", "workspacePath", Json::object()},
        {"get_branch_commits", "workspacePath", Json::object()},
        {"get_commit_files", "workspacePath", {{"commitHash", "abcd"}}},
        {"get_commit_file_diff", "workspacePath", {{"commitHash", "abcd"}, {"filePath", "f"}}},
        {"get_workspace_branch_diff", "workspacePath", Json::object()},
        {"get_workspace_branch_file_diff", "workspacePath", {{"filePath", "f"}}},
        {"generate_workspace_pr_description", "workspacePath", {{"targetBranch", "main"}}},
        {"pull_branch", "workspacePath", Json::object()},
        {"abort_pull", "workspacePath", Json::object()},
        {"push_branch", "workspacePath", Json::object()},
        {"create_workspace_pr", "workspacePath", {{"targetBranch", "main"}, {"title", "t"}}},
        {"resolve_pull_conflicts", "workspacePath", Json::object()},
        {"check_git_repo", "path", Json::object()},
        {"init_git_repo", "path", Json::object()},
        {"detect_project", "worktreePath", Json::object()},
    };
    for (auto const& c : cases) {
        for (std::string folder : {".", "..", "", "some/folder"}) {
            auto args = c.more;
            args[c.key] = folder;
            auto result = app.call(c.command, args);
            // For the empty folder nothing stands between the two parts, so the expected text has
            // two spaces after "Invalid path:".
            EXPECT_EQ(result.error_text(), "Invalid path: " + folder + " is not an absolute path") << c.command;
        }
    }
    // generate_workspace_pr_description can emit an "agent-event" of its own, so an empty list
    // shows that the refusal came before that.
    EXPECT_TRUE(app.host.events().empty());
}

TEST(RepositoryLock, BranchQueriesReadUnderTheRepositoryLock)
{
    AppFixture app;
    TestRepo repo({.with_remote = true});
    // The same repository spelled another way names the same lock.
    auto lock = app.state->repo_locks.lock_for(repo.dir() + "//./");

    {
        // Readers run together.
        std::shared_lock reading(*lock);
        // If these queries took the lock for themselves alone, they would never return: this
        // thread keeps its shared hold until the scope ends.
        EXPECT_TRUE(app.call("list_branches", {{"workspacePath", repo.dir()}}).ok);
        EXPECT_TRUE(app.call("get_branch_status", {{"workspacePath", repo.dir()}}).ok);
    }

    // A writer holds them off until it lets go.
    std::unique_lock writing(*lock);
    // Both run on threads of their own, since a direct call would leave this thread waiting for a
    // lock that only it can release.
    auto branches = std::async(std::launch::async, [&] { return app.call("list_branches", {{"workspacePath", repo.dir()}}); });
    auto status = std::async(std::launch::async, [&] { return app.call("get_branch_status", {{"workspacePath", repo.dir()}}); });
    // The first wait gives both calls 300 ms to come up against the lock; the second call has had
    // that time as well, so 10 ms more will do.
    EXPECT_EQ(branches.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(status.wait_for(10ms), std::future_status::timeout);
    // Released by hand, because the guard would let go only at the end of the test, and get()
    // below would keep it from getting there.
    writing.unlock();
    EXPECT_TRUE(branches.get().ok);
    EXPECT_TRUE(status.get().ok);
    // Both released their guards: a writer gets the lock at once.
    EXPECT_TRUE(lock->try_lock());
    // try_lock leaves no guard behind, so the lock is given back explicitly; a mutex must not be
    // destroyed while it is held.
    lock->unlock();
}

// commit_changes, undo_last_commit and reset_git_status against real repositories, through the
// dispatcher as the page calls them.

#include "agent/agent_adapter.h"
#include "flows/agent_git_frame.h"
#include "git_ops/worktree_ops.h"
#include "support/git_agent_fixture.h"

#include <future>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// Counts over the whole life of the fixture, so a test expects 0 after refusals and 1 after a
// single recorded change.
size_t status_events(GitAgentFixture& f) { return f.app.host.events_named("git-status-changed").size(); }

}

TEST(AgentGitFrame, UnknownAgentsAndMissingFoldersAreRefusedBeforeAnyGit)
{
    GitAgentFixture f;
    // This agent is listed but has neither folder, so its refusals are about the missing workspace
    // and not about an unknown id.
    f.add_agent("free", {.with_workspace = false, .with_worktree = false});
    struct Case {
        std::string command;
        Json args;
        std::string text;
    };
    std::vector<Case> const cases {
        {"commit_changes", {{"agentId", "nobody"}}, "Agent not found"},
        {"undo_last_commit", {{"agentId", "nobody"}}, "Agent not found"},
        {"reset_git_status", {{"agentId", "nobody"}}, "Agent nobody not found"},
        {"commit_changes", {{"agentId", "free"}}, "Git operations require a workspace agent"},
        {"undo_last_commit", {{"agentId", "free"}}, "Git operations require a workspace agent"},
    };
    // Texts are compared whole because the wording differs by command: reset_git_status puts the
    // id into its refusal, the other two do not.
    for (auto const& c : cases)
        EXPECT_EQ(f.fails(c.command, c.args), c.text) << c.command;
    EXPECT_EQ(status_events(f), 0u);
}

// Without a message the commit gets a count line, a blank line and at most ten names. Twelve files
// give "Agent changes (12 files)" followed by f100.txt to f109.txt; f110.txt and f111.txt are
// committed and counted but not named.
TEST(CommitChanges, DefaultMessageCountsEveryStagedFileAndListsTheFirstTen)
{
    struct Case {
        int files;
        std::string first_line;
        size_t listed;
    };
    for (auto const& c : {Case {1, "Agent changes (1 files)", 1}, Case {3, "Agent changes (3 files)", 3},
             Case {12, "Agent changes (12 files)", 10}}) {
        GitAgentFixture f;
        auto worktree = f.add_agent("a");
        // Numbering from 100 keeps the names equally long, so git's sorted order is also the order
        // of creation. With f2.txt and f10.txt, f10.txt would come first and the expected list
        // would be wrong.
        for (int i = 0; i < c.files; ++i)
            f.repo.write_in(worktree, "f" + std::to_string(100 + i) + ".txt", "x\n");
        // A null message counts as no message, the same as leaving the argument out.
        auto answer = f.ok("commit_changes", {{"agentId", "a"}, {"message", nullptr}});
        auto message = answer["message"].get<std::string>();
        // This line feed and the one in front of the first name together make the blank line
        // between the count line and the list.
        std::string expected = c.first_line + "\n";
        for (size_t i = 0; i < c.listed; ++i)
            expected += "\nf" + std::to_string(100 + i) + ".txt";
        EXPECT_EQ(message, expected);
        EXPECT_EQ(answer["files_changed"], c.files);
        // The answer carries the abbreviated hash, which is also the form undo_last_commit
        // compares with.
        EXPECT_EQ(answer["hash"], f.repo.git_in(worktree, {"rev-parse", "--short", "HEAD"}));
        // git ends a stored message with one line feed.
        EXPECT_EQ(f.repo.git_in(worktree, {"log", "-1", "--format=%B"}), expected + "\n");
    }
}

TEST(CommitChanges, GivenMessageAndFilesAreCommittedExactlyAndRecordedOnTheAgent)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.repo.write_in(worktree, "a.txt", "a\n");
    f.repo.write_in(worktree, "dir/b.txt", "b\n");
    f.repo.write_in(worktree, "other.txt", "o\n");

    auto answer = f.ok("commit_changes", {{"agentId", "a"}, {"message", "Exact text"}, {"files", {"a.txt", "dir/b.txt"}}});
    EXPECT_EQ(answer["message"], "Exact text");
    EXPECT_EQ(answer["files_changed"], 2);
    // git prints the stored message with two line feeds here, its own and the one from the format,
    // and the status below with one. Both expectations hold because git_in drops a single final
    // line feed.
    EXPECT_EQ(f.repo.git_in(worktree, {"log", "-1", "--format=%B"}), "Exact text\n");
    // The file that was not chosen is still untracked, so it was neither committed nor left
    // staged.
    EXPECT_EQ(f.repo.git_in(worktree, {"status", "--porcelain"}), "?? other.txt");

    auto record = f.info("a");
    EXPECT_EQ(record->git_status, GitStatus::Committed);
    EXPECT_EQ(record->commit_hash, answer["hash"].get<std::string>());
    auto events = f.app.host.events_named("git-status-changed");
    // One commit sends one event, and its payload carries the status as text along with the same
    // short hash as the answer.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["git_status"], "Committed");
    EXPECT_EQ(events[0].payload["commit_hash"], answer["hash"]);
}

TEST(CommitChanges, CleanWorktreeIsRefusedAndChangesNothing)
{
    GitAgentFixture f;
    // Starting from Merged and not from None makes a wrongly written status visible, whether it is
    // Committed or a cleared one.
    f.add_agent("a", {.git_status = GitStatus::Merged});
    EXPECT_EQ(f.fails("commit_changes", {{"agentId", "a"}}), "Nothing to commit: No changes to commit");
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Merged);
    EXPECT_EQ(status_events(f), 0u);
}

TEST(CommitChanges, FirstCommitOfARepositoryCountsNoFiles)
{
    GitAgentFixture f({.initial_commit = false});
    f.add_agent("a", {.with_worktree = false});
    // An agent whose worktree is the repository's own folder, without a branch history yet.
    f.app.state->agent_list.lock()->back()->set_worktree_path(f.repo.path());
    f.repo.write("first.txt", "1\n");
    auto answer = f.ok("commit_changes", {{"agentId", "a"}, {"message", "first"}});
    // The count is 0 for a commit without a parent although first.txt is in it, so a caller must
    // not read 0 as nothing committed.
    EXPECT_EQ(answer["files_changed"], 0);
}

TEST(CommitChanges, WaitsForTheRepositoryWriteLockButNotWithoutAWorkspace)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.repo.write_in(worktree, "a.txt", "a\n");
    // The lock is found by the repository's folder and is the one the command takes, so holding it
    // acts as another command writing there.
    auto lock = f.app.state->repo_locks.lock_for(f.repo.dir());
    std::unique_lock held(*lock);

    // The call needs its own thread: made from this one, it would wait for a lock that this thread
    // releases only further down.
    auto pending = std::async(std::launch::async, [&] { return f.app.call("commit_changes", {{"agentId", "a"}}); });
    // A timeout means the command is still waiting; a finished call would give ready.
    EXPECT_EQ(pending.wait_for(500ms), std::future_status::timeout);
    // Must come before pending.get(), which would otherwise wait forever for a command that waits
    // for this lock.
    held.unlock();
    EXPECT_TRUE(pending.get().ok);

    // An agent without a workspace is refused at once, without waiting for any lock.
    auto loose = f.add_agent("b", {.with_workspace = false});
    f.repo.write_in(loose, "b.txt", "b\n");
    // Taken again before the call on the same thread, so a command that asked for this lock would
    // hang the test instead of returning the refusal.
    held.lock();
    EXPECT_EQ(f.fails("commit_changes", {{"agentId", "b"}}), "Git operations require a workspace agent");
}

TEST(CommitChanges, ChosenFilesAreCommittedAloneWhateverElseIsStaged)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.repo.write_in(worktree, "a.txt", "a\n");
    f.repo.write_in(worktree, "staged.txt", "s\n");
    f.repo.write_in(worktree, "README.md", "changed\n");
    // Stages one new file and one change to a tracked file, so both kinds must survive a commit of
    // something else.
    f.repo.git_in(worktree, {"add", "staged.txt", "README.md"});

    auto answer = f.ok("commit_changes", {{"agentId", "a"}, {"files", {"a.txt"}}});
    // The default message, too, is built from the chosen file alone: one file is counted although
    // three differ from HEAD.
    EXPECT_EQ(answer["message"], "Agent changes (1 files)\n\na.txt");
    EXPECT_EQ(answer["files_changed"], 1);
    // The empty format leaves out the commit's header, so the output is just the names of the
    // files in it.
    EXPECT_EQ(f.repo.git_in(worktree, {"show", "--name-only", "--format=", "HEAD"}), "a.txt");
    // What the agent had staged is still staged, neither committed nor dropped.
    EXPECT_EQ(f.repo.git_in(worktree, {"status", "--porcelain"}), "M  README.md\nA  staged.txt");

    // Chosen files without a change are nothing to commit, even with other changes staged.
    auto head = f.repo.git_in(worktree, {"rev-parse", "HEAD"});
    // The commit above took a.txt, so it no longer differs from HEAD, and the two staged files
    // must not be committed in its place.
    EXPECT_EQ(f.fails("commit_changes", {{"agentId", "a"}, {"files", {"a.txt"}}}), "Nothing to commit: No changes to commit");
    EXPECT_EQ(f.repo.git_in(worktree, {"rev-parse", "HEAD"}), head);
    EXPECT_EQ(f.repo.git_in(worktree, {"status", "--porcelain"}), "M  README.md\nA  staged.txt");
}

TEST(AgentGitFrame, AnAgentWorkingInTheUsersCheckoutCannotDoGitWorkThere)
{
    // A merge stopped in conflicts in the user's checkout, and the two kinds of agents that resolve
    // conflicts there: a merge agent (the checkout as its folder, no workspace) and a pull's
    // resolver (the checkout as its workspace, no worktree).
    GitAgentFixture f;
    f.add_agent("a", {.git_status = GitStatus::Conflicted});
    f.commit_in_agent("a", "README.md", "agent's\n");
    f.repo.write("README.md", "user's\n");
    f.repo.commit_all("user's README");
    // Both branches changed README.md from the same starting commit, so the merge stops with a
    // conflict and leaves MERGE_HEAD behind.
    EXPECT_NE(f.repo.try_git(f.repo.path(), {"merge", "vorn/a"}).exit_code, 0);
    // Even with branches recorded (as a restored session may have them), neither is a workspace agent.
    auto with_branches = [&] {
        // Takes the agent added last, so it has to be called straight after the add_agent it is
        // meant for.
        auto agent = f.app.state->agent_list.lock()->back();
        agent->set_source_branch("main");
        agent->set_worktree_branch("main");
        return agent;
    };
    f.add_agent("merger", {.with_workspace = false, .with_worktree = false});
    with_branches()->set_worktree_path(f.repo.path());
    f.add_agent("puller", {.with_worktree = false});
    with_branches();
    // Read after the whole setup, with the merge already open, so any later difference comes from
    // the commands below.
    auto head = f.repo.git({"rev-parse", "HEAD"});
    auto status = f.repo.git({"status", "--porcelain"});

    for (std::string id : {"merger", "puller"}) {
        for (auto const* command : {"commit_changes", "undo_last_commit", "generate_commit_message", "generate_merge_message",
                 "generate_pr_description", "merge_agent", "abort_merge", "undo_last_merge", "create_pr",
                 "resolve_conflicts_with_agent"})
            EXPECT_EQ(f.fails(command, {{"agentId", id}}), "Git operations require a workspace agent") << command << " " << id;
        // Called apart from the others because it is also given files, so the refusal is about the
        // agent and not a missing argument.
        EXPECT_EQ(f.fails("cherry_pick_files", {{"agentId", id}, {"files", {"README.md"}}}),
            "Git operations require a workspace agent")
            << id;
    }
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), status);
    // The user's merge is still open: aborting or finishing it would have removed MERGE_HEAD.
    EXPECT_EQ(f.repo.try_git(f.repo.path(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).exit_code, 0);
    EXPECT_TRUE(f.app.host.events().empty());
}

TEST(UndoLastCommit, ExpectedHashMustMatchHeadOnceTrimmed)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.repo.write_in(worktree, "a.txt", "a\n");
    auto hash = f.ok("commit_changes", {{"agentId", "a"}})["hash"].get<std::string>();
    auto full = f.repo.git_in(worktree, {"rev-parse", "HEAD"});

    struct Case {
        std::string expected;
        std::string text;
    };
    // The expected hash is compared as text with the short one, so even HEAD's own full hash is
    // refused. An empty string counts as a given hash that does not match, not as none given.
    for (auto const& c : {Case {full, "HEAD (" + hash + ") does not match expected commit (" + full + "), aborting undo"},
             Case {"", "HEAD (" + hash + ") does not match expected commit (), aborting undo"}})
        EXPECT_EQ(f.fails("undo_last_commit", {{"agentId", "a"}, {"expectedHash", c.expected}}), c.text);
    EXPECT_EQ(f.repo.git_in(worktree, {"rev-parse", "HEAD"}), full);

    // Blanks and line feeds around the hash are dropped before comparing, so " abc1234\n" matches
    // abc1234.
    f.ok("undo_last_commit", {{"agentId", "a"}, {"expectedHash", " " + hash + "\n"}});
    // The commit is gone but its file remains, untracked and not staged; a staged one would show
    // as "A  a.txt".
    EXPECT_EQ(f.repo.git_in(worktree, {"status", "--porcelain"}), "?? a.txt");
    auto record = f.info("a");
    EXPECT_EQ(record->git_status, GitStatus::None);
    EXPECT_EQ(record->commit_hash, std::nullopt);
    EXPECT_EQ(f.app.host.events_named("git-status-changed").back().payload["git_status"], "None");
}

TEST(UndoLastCommit, WithoutExpectedHashNeverTakesBackTheSourceBranchsOwnCommit)
{
    GitAgentFixture f;
    // The record says Committed while the branch has no commit of its own, so the refusal below
    // has to come from git's history and not from the recorded status.
    auto worktree = f.add_agent("a", {.git_status = GitStatus::Committed});
    auto source_head = f.repo.git({"rev-parse", "main"});
    EXPECT_EQ(f.fails("undo_last_commit", {{"agentId", "a"}}), "HEAD has no commit beyond main, aborting undo");
    EXPECT_EQ(f.repo.git_in(worktree, {"rev-parse", "HEAD"}), source_head);
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);

    // With one commit beyond main the same call goes through, and HEAD returns to the commit the
    // branch started from.
    f.commit_in_agent("a", "b.txt", "b\n");
    f.ok("undo_last_commit", {{"agentId", "a"}});
    EXPECT_EQ(f.repo.git_in(worktree, {"rev-parse", "HEAD"}), source_head);
    EXPECT_EQ(f.repo.git_in(worktree, {"status", "--porcelain"}), "?? b.txt");
}

TEST(ResetGitStatus, ClearsTheRecordedGitStateButKeepsThePullRequestAndTheRepository)
{
    GitAgentFixture f;
    f.add_agent("a", {.git_status = GitStatus::Merged});
    {
        auto agent = f.app.state->agent_list.lock()->back();
        // Fills the other recorded fields by hand, so the test can tell a cleared field from one
        // that was never set.
        agent->set_commit_hash("abc1234");
        agent->set_pre_merge_hash("0123456789012345678901234567890123456789");
        agent->set_merge_timestamp(1700000000);
        agent->set_pr_url("https://example.invalid/pr/1");
    }
    auto head = f.repo.git({"rev-parse", "HEAD"});
    EXPECT_EQ(f.ok("reset_git_status", {{"agentId", "a"}}), Json(nullptr));
    auto record = f.info("a");
    EXPECT_EQ(record->git_status, GitStatus::None);
    EXPECT_EQ(record->commit_hash, std::nullopt);
    EXPECT_EQ(record->pre_merge_hash, std::nullopt);
    EXPECT_EQ(record->merge_timestamp, std::nullopt);
    // The link stays although the status goes back to None, so the agent still leads to its pull
    // request.
    EXPECT_EQ(record->pr_url, "https://example.invalid/pr/1");
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    ASSERT_EQ(status_events(f), 1u);
    EXPECT_EQ(f.app.host.events_named("git-status-changed")[0].payload["pre_merge_hash"], nullptr);
}

TEST(AgentGitFrame, AgentRemovedDuringTheGitWorkGetsNoEventButTheAnswerStands)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.repo.write_in(worktree, "a.txt", "a\n");
    auto lock = f.app.state->repo_locks.lock_for(f.repo.dir());
    std::unique_lock held(*lock);
    auto pending = std::async(std::launch::async, [&] { return f.app.call("commit_changes", {{"agentId", "a"}}); });
    // The wait gives the command time to take its snapshot and stop at the lock. If the list were
    // emptied before that, the answer would be "Agent not found".
    EXPECT_EQ(pending.wait_for(300ms), std::future_status::timeout);
    // Empties the list while the command waits, so the commit runs from the snapshot and the later
    // lookup by id finds nobody.
    f.app.state->agent_list.lock()->clear();
    held.unlock();
    auto result = pending.get();
    EXPECT_TRUE(result.ok) << result.error_text();
    EXPECT_EQ(result.value["files_changed"], 1);
    EXPECT_EQ(status_events(f), 0u);
}

TEST(CommitText, StagedNamesAndStatCountsFollowTheLineRule)
{
    EXPECT_EQ(collect_staged_names(""), std::vector<std::string> {});
    // A carriage return before the line feed is dropped, and the final line feed does not add an
    // empty name.
    EXPECT_EQ(collect_staged_names("a\r\nb\n"), (std::vector<std::string> {"a", "b"}));
    EXPECT_EQ(count_stat_files(""), 0u);
    // The summary line is not counted as a file, and the number written in it is not used: it says
    // 1, the count is 0.
    EXPECT_EQ(count_stat_files(" 1 file changed"), 0u);
    // Three lines, the last of them the summary, leave two files.
    EXPECT_EQ(count_stat_files(" a | 1 +\n b | 1 +\n 2 files changed"), 2u);
}

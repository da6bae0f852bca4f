// merge_agent, abort_merge, undo_last_merge, merge_all_safe and cherry_pick_files against real
// repositories, through the dispatcher as the page calls them.

#include "agent/agent_adapter.h"
#include "flows/merge_records.h"
#include "git_ops/merge_flow.h"
#include "support/git_agent_fixture.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A file that cannot be opened reads as an empty string, not as an error, so a missing file shows
// up in the tests as a text mismatch.
std::string read_text(std::filesystem::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An agent "a" whose branch changes README.md, and a commit on main that changes it too.
void make_conflict(GitAgentFixture& f, std::string const& id = "a")
{
    // The agent must already be added: its branch and main then each change README.md from the
    // same starting point, which git cannot settle by itself.
    f.commit_in_agent(id, "README.md", "agent's line\n");
    f.repo.write("README.md", "user's line\n");
    f.repo.commit_all("user edits README");
}

// Passing through ok() only says that the command answered. A merge stopped by conflicts or with
// nothing to merge answers too, with "success" false, so callers must check that field. Strategy
// and message are sent as null when not given.
Json merge(GitAgentFixture& f, std::string const& id, Json strategy = nullptr, Json message = nullptr)
{
    return f.ok("merge_agent", {{"agentId", id}, {"strategy", strategy}, {"message", message}});
}

}

TEST(MergeAgent, SquashRecordsTheTargetsCommitBeforeTheMergeAndTheMergeTime)
{
    GitAgentFixture f;
    f.add_agent("a", {.name = "Otter"});
    f.commit_in_agent("a", "feature.txt", "feature\n");
    auto main_before = f.repo.git({"rev-parse", "main"});
    // The workspace is on another branch: the pre-merge hash is main's, not that branch's HEAD.
    f.repo.git({"checkout", "--quiet", "-b", "elsewhere"});
    // This commit makes the HEAD of "elsewhere" differ from main. Without it both names would give
    // the same hash, and the test could not tell which of them was recorded.
    f.repo.write("README.md", "elsewhere\n");
    f.repo.commit_all("elsewhere");

    // Taken before the merge so that the recorded time can be bounded from both sides; the clock
    // counts whole seconds, hence the inclusive comparisons below.
    auto before = unix_seconds_now();
    auto result = merge(f, "a");
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["conflicts"], nullptr);
    EXPECT_EQ(result["error"], nullptr);
    EXPECT_EQ(result["commit_hash"], f.repo.git({"rev-parse", "--short", "HEAD"}));
    EXPECT_EQ(f.repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
    // %P prints the parent hashes. Exactly one parent, main's old tip, shows a squash commit
    // placed on main and not on the branch that was checked out.
    EXPECT_EQ(f.repo.git({"log", "-1", "--format=%s%n%P"}), "Merge Otter into main\n" + main_before);
    EXPECT_EQ(read_text(f.repo.path() / "feature.txt"), "feature\n");

    auto record = f.info("a");
    EXPECT_EQ(record->git_status, GitStatus::Merged);
    EXPECT_EQ(record->pre_merge_hash, main_before);
    // The agent's record keeps the full hash, while the reply to the page carries the short one.
    EXPECT_EQ(record->commit_hash, f.repo.git({"rev-parse", "HEAD"}));
    EXPECT_GE(*record->merge_timestamp, before);
    EXPECT_LE(*record->merge_timestamp, unix_seconds_now());
    EXPECT_EQ(f.app.host.events_named("git-status-changed").size(), 1u);
    EXPECT_TRUE(f.app.host.events_named("merge-conflict").empty());
}

TEST(MergeAgent, OnlyTheExactTextMergeCommitMakesAMergeCommit)
{
    struct Case {
        Json strategy;
        size_t parents;
    };
    // The strategy text is compared exactly: "mergecommit" in lower case is no error but falls
    // back to a squash, as a null strategy does, and so gives one parent.
    for (auto const& c : {Case {nullptr, 1}, Case {"Squash", 1}, Case {"mergecommit", 1}, Case {"MergeCommit", 2}}) {
        GitAgentFixture f;
        f.add_agent("a");
        f.commit_in_agent("a", "feature.txt", "feature\n");
        f.repo.write("other.txt", "main moves on\n"); // no fast-forward
        f.repo.commit_all("main moves on");
        auto result = merge(f, "a", c.strategy, "given message");
        EXPECT_EQ(result["success"], true) << c.strategy;
        auto parents = f.repo.git({"log", "-1", "--format=%P"});
        // Parents are separated by single spaces, so spaces plus one is their number: a squash has
        // no space and gives 1, a merge commit has one space and gives 2.
        EXPECT_EQ(std::count(parents.begin(), parents.end(), ' ') + 1, static_cast<long>(c.parents)) << c.strategy;
        EXPECT_EQ(f.repo.git({"log", "-1", "--format=%s"}), "given message");
    }
}

TEST(MergeAgent, DirtyWorktreeIsAutoCommittedAndTheUsersEditsComeBack)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a");
    f.repo.write_in(worktree, "uncommitted.txt", "agent left this\n");
    f.repo.write("README.md", "user's own edit\n");

    auto result = merge(f, "a");
    EXPECT_EQ(result["success"], true);
    // The file left in the worktree is first committed on the agent's own branch; that commit is
    // what gives the squash something to merge.
    EXPECT_EQ(f.repo.git_in(worktree, {"log", "-1", "--format=%s"}), "wip: auto-commit before merge");
    EXPECT_EQ(read_text(f.repo.path() / "uncommitted.txt"), "agent left this\n");
    // " M" means changed but not staged: the user's edit was set aside for the merge and came back
    // as it was. The empty stash list below shows that no copy of it stayed behind.
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M README.md");
    EXPECT_EQ(f.repo.git({"stash", "list"}), "");
}

TEST(MergeAgent, SquashConflictThenAbortLeavesTheWorkspaceCleanWithTheUsersEditsRestored)
{
    GitAgentFixture f;
    f.add_agent("a", {.git_status = GitStatus::Committed});
    make_conflict(f);
    f.repo.write("notes.txt", "tracked\n");
    f.repo.commit_all("notes");
    // Read after the last commit and before the uncommitted edit, so it is the exact commit that
    // the abort has to leave in place.
    auto head = f.repo.git({"rev-parse", "HEAD"});
    f.repo.write("notes.txt", "user's uncommitted edit\n");

    auto result = merge(f, "a");
    EXPECT_EQ(result["success"], false);
    // Conflicts are told through "conflicts" alone; "error" stays null, so a caller that looks
    // only at "error" would miss them.
    EXPECT_EQ(result["error"], nullptr);
    EXPECT_EQ(result["conflicts"], Json::parse(R"j([{"file_path":"README.md","conflict_type":"BothModified"}])j"));
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Conflicted);
    auto status_events = f.app.host.events_named("git-status-changed");
    auto conflict_events = f.app.host.events_named("merge-conflict");
    ASSERT_EQ(status_events.size(), 1u);
    EXPECT_EQ(status_events[0].payload["git_status"], "Conflicted");
    ASSERT_EQ(conflict_events.size(), 1u);
    EXPECT_EQ(conflict_events[0].payload, (Json {{"agent_id", "a"}, {"conflicts", result["conflicts"]}}));

    // The abort has two things to undo: the conflicted README.md goes back to main's text, and the
    // edit of notes.txt that was put aside before the merge returns unstaged.
    EXPECT_EQ(f.ok("abort_merge", {{"agentId", "a"}}), Json(nullptr));
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M notes.txt");
    EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "user's uncommitted edit\n");
    EXPECT_EQ(read_text(f.repo.path() / "README.md"), "user's line\n");
    EXPECT_EQ(f.repo.git({"stash", "list"}), "");
    // The agent's commit is still on its branch and unmerged, so the status goes from Conflicted
    // back to Committed and the merge can be tried again.
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);

    // Nothing is left to abort: refused, and the user's edit stays.
    EXPECT_FALSE(f.fails("abort_merge", {{"agentId", "a"}}).empty());
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M notes.txt");
}

TEST(MergeAgent, MergeCommitConflictIsAbortedWithMergeAbort)
{
    GitAgentFixture f;
    f.add_agent("a");
    make_conflict(f);
    auto head = f.repo.git({"rev-parse", "HEAD"});
    auto result = merge(f, "a", "MergeCommit");
    EXPECT_EQ(result["success"], false);
    // Git keeps MERGE_HEAD while a real merge is stopped, but writes none for a squash. Its
    // presence shows that this test reaches the other kind of abort than the squash test above.
    EXPECT_TRUE(f.repo.try_git(f.repo.path(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).exit_code == 0);
    f.ok("abort_merge", {{"agentId", "a"}});
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), "");
}

TEST(MergeAgent, NothingToSquashIsAFailureThatRestoresTheUsersEdits)
{
    GitAgentFixture f;
    // The status says Committed although the branch holds no commit beyond main, so the squash
    // stages nothing. The merge must find that out from git and not from the status.
    f.add_agent("a", {.git_status = GitStatus::Committed});
    f.repo.write("README.md", "user's edit\n");
    auto result = merge(f, "a");
    EXPECT_EQ(result, Json::parse(R"j({"success":false,"commit_hash":null,"conflicts":null,"error":"No committed changes to merge \u2014 commit your changes first"})j"));
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);
    // One event is sent even though the status stays Committed: merge_agent records the git state
    // after every merge that gives an outcome, successful or not.
    ASSERT_EQ(f.app.host.events_named("git-status-changed").size(), 1u);
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M README.md");
    EXPECT_EQ(f.repo.git({"stash", "list"}), "");
}

TEST(MergeAgent, RefusalsBeforeAnyGit)
{
    GitAgentFixture f;
    f.add_agent("free", {.with_workspace = false, .with_worktree = false});
    f.add_agent("inplace", {.with_worktree = false});
    f.add_agent("nosource");
    // back() is the agent added last, so each change of a source branch must directly follow its
    // own add_agent call; another agent added in between would be changed instead.
    f.app.state->agent_list.lock()->back()->set_source_branch(std::nullopt);
    f.add_agent("dash");
    // Git would take a name that begins with a dash for an option, so it has to be refused before
    // it reaches a command line.
    f.app.state->agent_list.lock()->back()->set_source_branch("--orphan");
    f.add_agent("gone");
    f.app.state->agent_list.lock()->back()->set_source_branch("deleted");

    struct Case {
        std::string command;
        std::string id;
        std::string text;
    };
    // The rows also fix which check speaks first: "nosource" lacks both a source branch and a
    // pre-merge state, and undo_last_merge names the pre-merge state.
    std::vector<Case> const cases {
        {"merge_agent", "nobody", "Agent not found"},
        {"merge_agent", "free", "Git operations require a workspace agent"},
        {"merge_agent", "inplace", "Git operations require a workspace agent"},
        {"merge_agent", "nosource", "Source branch not set"},
        {"merge_agent", "dash", "Invalid path: Invalid branch name: --orphan"},
        {"merge_agent", "gone", "Branch not found: Branch 'deleted' no longer exists"},
        {"cherry_pick_files", "nosource", "Source branch not set"},
        {"abort_merge", "free", "Git operations require a workspace agent"},
        {"undo_last_merge", "nobody", "Agent not found"},
        {"undo_last_merge", "nosource", "No pre-merge state recorded"},
    };
    auto head = f.repo.git({"rev-parse", "HEAD"});
    for (auto const& c : cases) {
        Json args {{"agentId", c.id}};
        // Only this command takes a list of files; with one given, the refusal comes from the
        // agent's state and not from an empty selection.
        if (c.command == "cherry_pick_files")
            args["files"] = {"README.md"};
        EXPECT_EQ(f.fails(c.command, args), c.text) << c.command << " " << c.id;
    }
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_TRUE(f.app.host.events_named("git-status-changed").empty());
}

TEST(UndoLastMerge, TakesBackAFreshMergeOnce)
{
    GitAgentFixture f;
    f.add_agent("a", {.git_status = GitStatus::Committed});
    f.commit_in_agent("a", "feature.txt", "feature\n");
    auto main_before = f.repo.git({"rev-parse", "main"});
    merge(f, "a");

    EXPECT_EQ(f.ok("undo_last_merge", {{"agentId", "a"}}), Json(nullptr));
    EXPECT_EQ(f.repo.git({"rev-parse", "main"}), main_before);
    // The undo takes the merged file out of the workspace as well, and does not merely move the
    // branch back.
    EXPECT_FALSE(std::filesystem::exists(f.repo.path() / "feature.txt"));
    // The merge itself sent a status event earlier, so the last one is the undo's.
    auto last = f.app.host.events_named("git-status-changed").back().payload;
    EXPECT_EQ(last["git_status"], "Committed");
    // Clearing the pre-merge state is what makes the undo work only once: the second call below
    // finds nothing recorded.
    EXPECT_EQ(last["pre_merge_hash"], nullptr);
    EXPECT_EQ(last["merge_timestamp"], nullptr);
    EXPECT_EQ(f.fails("undo_last_merge", {{"agentId", "a"}}), "No pre-merge state recorded");
}

TEST(UndoLastMerge, RefusesAndChangesNothingOnceTheWorkspaceMovedOn)
{
    struct Case {
        std::string what;
        std::function<void(GitAgentFixture&)> after_merge;
        std::string text;
    };
    // The window is 30 seconds. A merge stamped 31 seconds ago is just past it; one stamped 100
    // seconds ahead has an age of -100, which is refused as well and not taken for a fresh merge.
    std::vector<Case> const cases {
        {"user committed on the target", [](GitAgentFixture& f) { f.repo.write("mine.txt", "1\n"); f.repo.commit_all("mine"); },
            "main has changed since the merge, aborting undo"},
        {"another branch checked out", [](GitAgentFixture& f) { f.repo.git({"checkout", "--quiet", "-b", "side"}); },
            "The workspace is no longer on main, aborting undo"},
        {"uncommitted edits", [](GitAgentFixture& f) { f.repo.write("README.md", "edit\n"); },
            "The workspace has uncommitted changes, aborting undo"},
        {"window expired", [](GitAgentFixture& f) { f.app.state->agent_list.lock()->back()->set_merge_timestamp(unix_seconds_now() - 31); },
            "Undo window expired (30 seconds)"},
        {"clock set back", [](GitAgentFixture& f) { f.app.state->agent_list.lock()->back()->set_merge_timestamp(unix_seconds_now() + 100); },
            "Undo window expired (30 seconds)"},
    };
    for (auto const& c : cases) {
        GitAgentFixture f;
        f.add_agent("a");
        f.commit_in_agent("a", "feature.txt", "feature\n");
        merge(f, "a");
        c.after_merge(f);
        auto head = f.repo.git({"rev-parse", "HEAD"});
        auto status = f.repo.git({"status", "--porcelain"});
        // Read after the case's step, since two of the steps change the merge time themselves. The
        // whole record is compared, so a refused undo may not drop the pre-merge state either.
        auto before = f.info("a");
        EXPECT_EQ(f.fails("undo_last_merge", {{"agentId", "a"}}), c.text) << c.what;
        EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head) << c.what;
        EXPECT_EQ(f.repo.git({"status", "--porcelain"}), status) << c.what;
        EXPECT_EQ(f.info("a"), before) << c.what;
    }
}

TEST(MergeAllSafe, StopsAtTheFirstConflictAndLeavesTheWorkspaceClean)
{
    GitAgentFixture f;
    // The order of adding is the order of merging: "one" merges cleanly, "two" conflicts, and
    // "three" is never tried although it would merge.
    for (auto id : {"one", "two", "three"})
        f.add_agent(id, {.name = std::string("Agent ") + id, .git_status = GitStatus::Committed});
    f.add_agent("idle", {.name = "Not committed"});
    f.commit_in_agent("one", "one.txt", "1\n");
    f.commit_in_agent("two", "README.md", "two's line\n");
    f.commit_in_agent("three", "three.txt", "3\n");
    f.repo.write("README.md", "user's line\n");
    f.repo.commit_all("user edits README");
    f.repo.write("scratch.txt", "tracked\n");
    f.repo.commit_all("scratch");
    auto main_before = f.repo.git({"rev-parse", "main"});
    // This edit lies in the way of both attempts: it must come back after the merge of "one" and
    // again after the failed merge of "two".
    f.repo.write("scratch.txt", "uncommitted\n");

    auto summary = f.ok("merge_all_safe", Json::object());
    EXPECT_EQ(summary, Json::parse(R"j({"merged":["one"],"failed":[["two","Agent two has merge conflicts"]],
        "skipped":[["three","Skipped due to prior conflict (Agent three)"]]})j"));
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M scratch.txt");
    EXPECT_EQ(f.repo.git({"stash", "list"}), "");
    EXPECT_EQ(f.info("one")->git_status, GitStatus::Merged);
    EXPECT_EQ(f.info("one")->pre_merge_hash, main_before);
    EXPECT_TRUE(f.info("one")->merge_timestamp.has_value());
    // Unlike merge_agent, this command gives up a conflicted merge at once, so "two" keeps its
    // status and is not marked Conflicted.
    EXPECT_EQ(f.info("two")->git_status, GitStatus::Committed);
    EXPECT_EQ(f.info("three")->git_status, GitStatus::Committed);
    auto progress = f.app.host.events_named("merge-progress");
    ASSERT_EQ(progress.size(), 1u);
    // "current" counts the agents merged so far and "total" all that were Committed at the start:
    // 1 of 3, with "idle" left out and the two unmerged ones counted.
    EXPECT_EQ(progress[0].payload, (Json {{"current", 1}, {"total", 3}, {"agent_name", "Agent one"}}));
    EXPECT_EQ(f.app.host.events_named("git-status-changed").size(), 1u);
    // The merged agent's merge can be undone like one merged alone.
    f.repo.git({"checkout", "--", "scratch.txt"});
    // An undo refuses uncommitted changes, which is why the edit is dropped first. It also needs
    // main to be still at the merge of "one", so this shows that the failed merge of "two" left no
    // commit.
    EXPECT_EQ(f.ok("undo_last_merge", {{"agentId", "one"}}), Json(nullptr));
}

TEST(MergeAllSafe, FailuresWithoutConflictKeepTheirOwnText)
{
    {
        GitAgentFixture f;
        f.add_agent("empty", {.name = "Empty", .git_status = GitStatus::Committed});
        f.add_agent("next", {.name = "Next", .git_status = GitStatus::Committed});
        auto summary = f.ok("merge_all_safe", Json::object());
        // Nothing to merge stops the run as a conflict does, but the reason is git's finding and
        // not "has merge conflicts", and the next agent is skipped for a prior "error".
        EXPECT_EQ(summary["failed"], Json::parse(R"j([["empty","No committed changes to merge \u2014 commit your changes first"]])j"));
        EXPECT_EQ(summary["skipped"], Json::parse(R"j([["next","Skipped due to prior error (Next)"]])j"));
    }
    {
        GitAgentFixture f;
        f.repo.git({"branch", "feature"});
        f.add_agent("gone", {.name = "Gone", .source_branch = "feature", .git_status = GitStatus::Committed});
        f.add_agent("b", {.name = "B", .git_status = GitStatus::Committed});
        // The branch goes only after the agent that names it was added, so the agent passes as a
        // candidate and the merge itself finds the branch missing.
        f.repo.git({"branch", "-D", "feature"});
        auto summary = f.ok("merge_all_safe", Json::object());
        EXPECT_EQ(summary, Json::parse(R"j({"merged":[],"failed":[["gone","Branch not found: Branch 'feature' no longer exists"]],
            "skipped":[["b","Skipped due to prior error (B)"]]})j"));
        EXPECT_TRUE(f.app.host.events_named("merge-progress").empty());
        EXPECT_TRUE(f.app.host.events_named("git-status-changed").empty());
    }
    {
        GitAgentFixture f;
        // An agent added without a status is not Committed and so is no candidate; the lists then
        // come back empty, not null.
        f.add_agent("a");
        EXPECT_EQ(f.ok("merge_all_safe", Json::object()), Json::parse(R"j({"merged":[],"skipped":[],"failed":[]})j"));
    }
}

// An agent that switched its worktree to a branch of its own making (or detached it) committed
// there, not on vorn/<id>: committing and merging say where the worktree is, instead of "nothing
// to merge" beside a diff of committed files, and change nothing.
TEST(MergeAgent, AWorktreeOffTheAgentsBranchIsNamedByMergeAndCommit)
{
    struct Case {
        std::vector<std::string> move;
        std::string where; // the start of the place named
    };
    // A detached worktree is described with its commit, which differs from run to run, so only the
    // start of each text is compared.
    for (auto const& c : std::vector<Case> {
             {{"switch", "-c", "other"}, "The agent's worktree is on branch other, not on vorn/a: "},
             {{"switch", "--detach"}, "The agent's worktree is on no branch (detached at "},
         }) {
        GitAgentFixture f;
        auto worktree = f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
        f.repo.git_in(worktree, c.move);
        // This commit lands on "other" or on the detached HEAD, while vorn/a stays where it was; a
        // merge of vorn/a alone would find nothing.
        f.commit_in_agent("a", "feature.txt", "feature\n");
        f.repo.write_in(worktree, "loose.txt", "not committed\n");
        f.repo.write("user.txt", "the user's edit\n");
        auto head = f.repo.git({"rev-parse", "HEAD"});
        auto worktree_head = f.repo.git_in(worktree, {"rev-parse", "HEAD"});

        auto merge_text = f.fails("merge_agent", {{"agentId", "a"}, {"strategy", nullptr}, {"message", nullptr}});
        auto commit_text = f.fails("commit_changes", {{"agentId", "a"}, {"message", "more"}, {"files", nullptr}});
        auto summary = f.ok("merge_all_safe", Json::object());
        // Each entry of "failed" is a pair of id and reason, so [0][1] is the reason given for the
        // first failed agent. All three commands must give the same kind of text.
        for (auto const& text : {merge_text, commit_text, summary["failed"][0][1].get<std::string>()}) {
            EXPECT_TRUE(text.starts_with(c.where)) << text;
            EXPECT_NE(text.find("git switch vorn/a"), std::string::npos) << text;
        }
        EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
        EXPECT_EQ(f.repo.git_in(worktree, {"rev-parse", "HEAD"}), worktree_head);
        // Still untracked: the automatic commit that a merge makes of a dirty worktree must not
        // run before the branch is checked, or it would land on the wrong branch.
        EXPECT_EQ(f.repo.git_in(worktree, {"status", "--porcelain"}), "?? loose.txt");
        EXPECT_EQ(f.repo.git({"status", "--porcelain"}), "?? user.txt");
        EXPECT_EQ(f.repo.git({"stash", "list"}), "");
        EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);
    }
}

TEST(CherryPickFiles, CommitsOnlyTheNamedFilesOntoTheSourceBranch)
{
    GitAgentFixture f;
    // Starting from Merged makes the change visible: picking files sets the status to Committed.
    auto worktree = f.add_agent("a", {.git_status = GitStatus::Merged});
    f.repo.write_in(worktree, "picked.txt", "picked\n");
    f.repo.write_in(worktree, "left.txt", "left\n");
    f.repo.commit_all_in(worktree, "agent work");
    // Something the user staged in the workspace stays out of the commit.
    f.repo.write("staged.txt", "user's\n");
    f.repo.git({"add", "staged.txt"});

    EXPECT_EQ(f.fails("cherry_pick_files", {{"agentId", "a"}, {"files", Json::array()}}), "No files to cherry-pick");
    // An empty message counts as none given and is replaced by one built from the number of files.
    auto result = f.ok("cherry_pick_files", {{"agentId", "a"}, {"files", {"picked.txt"}}, {"message", ""}});
    EXPECT_EQ(result["message"], "Cherry-pick 1 files");
    EXPECT_EQ(result["files_changed"], 1);
    EXPECT_EQ(result["hash"], f.repo.git({"rev-parse", "--short", "HEAD"}));
    EXPECT_EQ(f.repo.git({"show", "--name-only", "--format=", "HEAD"}), "picked.txt");
    // "A " in the first column means still staged: the commit took the picked file alone and left
    // the user's index entry in place.
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), "A  staged.txt");
    auto record = f.info("a");
    EXPECT_EQ(record->git_status, GitStatus::Committed);
    // Here the record holds the short hash from the reply, whereas a merge records the full one.
    EXPECT_EQ(record->commit_hash, result["hash"].get<std::string>());
}

TEST(CherryPickFiles, NeverOverwritesUncommittedWorkOfTheNamedFiles)
{
    struct Case {
        char const* name;
        std::function<void(TestRepo&)> prepare;
        std::string file;
    };
    std::vector<Case> const cases {
        {"changed, not staged", [](TestRepo& r) { r.write("README.md", "user's edit\n"); }, "README.md"},
        {"staged", [](TestRepo& r) { r.write("README.md", "user's edit\n"); r.git({"add", "README.md"}); }, "README.md"},
        {"untracked", [](TestRepo& r) { r.write("picked.txt", "user's own\n"); }, "picked.txt"},
        {"ignored", [](TestRepo& r) {
             // An ignored file does not appear in a plain status, yet a pick would overwrite it
             // just the same. The exclude file hides it without adding a change to the repository.
             r.write(".git/info/exclude", "picked.txt\n");
             r.write("picked.txt", "user's own\n");
         },
            "picked.txt"},
        {"deleted", [](TestRepo& r) { std::filesystem::remove(r.path() / "README.md"); }, "README.md"},
    };
    for (auto const& c : cases) {
        GitAgentFixture f;
        auto worktree = f.add_agent("a");
        f.repo.write_in(worktree, "picked.txt", "agent's\n");
        f.repo.write_in(worktree, "README.md", "agent's\n");
        f.repo.commit_all_in(worktree, "agent work");
        // With main not checked out, a pick would have to switch branches first. Finding
        // "elsewhere" still checked out afterwards shows that the refusal left the workspace where
        // it was.
        f.repo.git({"checkout", "-q", "-b", "elsewhere"});
        c.prepare(f.repo);
        auto head = f.repo.git({"rev-parse", "HEAD"});
        auto status = f.repo.git({"status", "--porcelain", "--ignored"});
        // For the deleted file this is an empty string both before and after; there the status
        // comparison shows that the file was not restored.
        auto before = read_text(f.repo.path() / c.file);

        // Both files are asked for but only one is in the way: that one blocks the whole pick, and
        // the message names it.
        EXPECT_EQ(f.fails("cherry_pick_files", {{"agentId", "a"}, {"files", {"picked.txt", "README.md"}}}),
            "Uncommitted changes to " + c.file + " would be overwritten")
            << c.name;
        EXPECT_EQ(f.repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "elsewhere") << c.name;
        EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head) << c.name;
        EXPECT_EQ(f.repo.git({"status", "--porcelain", "--ignored"}), status) << c.name;
        EXPECT_EQ(read_text(f.repo.path() / c.file), before) << c.name;
        EXPECT_EQ(f.info("a")->git_status, GitStatus::None) << c.name;
    }
}

TEST(MergeFlow, ParseConflictsMapsTheUnmergedCodes)
{
    auto conflicts = parse_conflicts("AA both.txt\nUU mod.txt\nDD gone.txt\n M plain.txt\nAU a.txt\nUA b.txt\nDU c.txt\n"
                                     "UD d.txt\nMU e.txt\n?? new.txt\nUU\n");
    // Order follows the input. "AA" counts as BothModified, while AddedByBoth stands for "AU" and
    // "UA"; "MU" shows that a U in either column is enough to make a conflict.
    std::vector<ConflictInfo> const expected {{"both.txt", ConflictType::BothModified}, {"mod.txt", ConflictType::BothModified},
        {"a.txt", ConflictType::AddedByBoth}, {"b.txt", ConflictType::AddedByBoth}, {"c.txt", ConflictType::DeletedByUs},
        {"d.txt", ConflictType::DeletedByThem}, {"e.txt", ConflictType::BothModified}};
    EXPECT_EQ(conflicts, expected);
}

// Every way a conflicted merge can end brings the user's uncommitted changes, put aside before the
// merge, back home (or says exactly where they are), and leaves no merge state behind. One fixture:
// the user has an unstaged edit and a staged edit, the agent's branch and main both change
// README.md.

#include "agent/agent_adapter.h"
#include "base/worker_pool.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/merge_stash_records.h"
#include "lifecycle/agent_registry.h"
#include "support/git_agent_fixture.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn;
using namespace vorn::test;

namespace {

namespace fs = std::filesystem;

std::string read_text(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool git_file_exists(GitAgentFixture& f, std::string const& name)
{
    return fs::exists(f.repo.path() / f.repo.git({"rev-parse", "--git-path", name}));
}

std::string stash_list(GitAgentFixture& f) { return f.repo.git({"stash", "list", "--format=%H"}); }
std::string staged(GitAgentFixture& f) { return f.repo.git({"diff", "--cached", "--name-only"}); }

// The user's edits, one unstaged and one staged; the agent and main both change README.md.
void prepare_conflicted_merge(GitAgentFixture& f, Json strategy = nullptr, Json* reply = nullptr)
{
    f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
    f.commit_in_agent("a", "README.md", "agent's line\n");
    f.repo.write("README.md", "user's line\n");
    make_user_edits(f);

    auto result = f.ok("merge_agent", {{"agentId", "a"}, {"strategy", strategy}, {"message", "merge a"}});
    ASSERT_EQ(result["success"], false);
    ASSERT_TRUE(result["conflicts"].is_array());
    ASSERT_EQ(f.info("a")->git_status, GitStatus::Conflicted);
    ASSERT_EQ(read_text(f.repo.path() / "notes.txt"), "notes\n"); // put aside
    ASSERT_EQ(f.app.state->merge_stashes.all().size(), 1u);
    if (reply)
        *reply = result;
}

void resolve_by_commit(GitAgentFixture& f)
{
    f.repo.write("README.md", "resolved\n");
    f.repo.git({"add", "README.md"});
    f.repo.git({"commit", "-q", "-m", "resolved"});
}

// The user's two edits are back as they were: the unstaged one unstaged, the staged one staged.
void expect_edits_home(GitAgentFixture& f, std::string const& what, AppState* records_of = nullptr)
{
    EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "user's unstaged edit\n") << what;
    EXPECT_EQ(read_text(f.repo.path() / "staged.txt"), "user's staged edit\n") << what;
    EXPECT_EQ(staged(f), "staged.txt") << what;
    EXPECT_EQ(stash_list(f), "") << what;
    if (!records_of) {
        EXPECT_TRUE(f.app.state->merge_stashes.all().empty()) << what;
    }
}

void expect_no_merge_state(GitAgentFixture& f, std::string const& what)
{
    for (auto name : {"MERGE_HEAD", "SQUASH_MSG", "AUTO_MERGE", "index.lock"})
        EXPECT_FALSE(git_file_exists(f, name)) << what << ": " << name;
}

}

TEST(MergeEndings, EveryEndingBringsTheUsersEditsHome)
{
    struct Case {
        std::string what;
        Json strategy;
        std::function<void(GitAgentFixture&)> end;
        std::string readme;
        GitStatus status;
    };
    auto abort_merge = [](GitAgentFixture& f) { EXPECT_EQ(f.ok("abort_merge", {{"agentId", "a"}}), Json(nullptr)); };
    auto abort_pull = [](GitAgentFixture& f) { EXPECT_EQ(f.ok("abort_pull", {{"workspacePath", f.repo.dir()}}), Json(nullptr)); };
    auto stage_resolution = [](GitAgentFixture& f) {
        f.repo.write("README.md", "resolved\n");
        f.repo.git({"add", "README.md"});
        ASSERT_TRUE(git_file_exists(f, "SQUASH_MSG"));
        ASSERT_EQ(f.repo.git({"ls-files", "--unmerged"}), "");
    };
    std::vector<Case> const cases {
        {"abort_merge of a squash", nullptr, abort_merge, "user's line\n", GitStatus::Committed},
        {"abort_merge of a merge commit", "MergeCommit", abort_merge, "user's line\n", GitStatus::Committed},
        {"abort_pull of a squash", nullptr, abort_pull, "user's line\n", GitStatus::Committed},
        {"abort_pull of a merge commit", "MergeCommit", abort_pull, "user's line\n", GitStatus::Committed},
        {"resolved by a commit, then a refresh", nullptr,
            [](GitAgentFixture& f) {
                resolve_by_commit(f);
                f.ok("get_unified_diff", Json::object());
            },
            "resolved\n", GitStatus::Merged},
        {"merge commit resolved by a commit, then the next git command", "MergeCommit",
            [](GitAgentFixture& f) {
                resolve_by_commit(f);
                f.ok("pull_branch", {{"workspacePath", f.repo.dir()}}); // no upstream: fails, but settles first
            },
            "resolved\n", GitStatus::Merged},
        {"squash resolved and staged, then abort_merge", nullptr,
            [&](GitAgentFixture& f) {
                stage_resolution(f);
                abort_merge(f);
            },
            "user's line\n", GitStatus::Committed},
        {"squash resolved and staged, then abort_pull", nullptr,
            [&](GitAgentFixture& f) {
                stage_resolution(f);
                abort_pull(f);
            },
            "user's line\n", GitStatus::Committed},
    };
    for (auto const& c : cases) {
        GitAgentFixture f;
        prepare_conflicted_merge(f, c.strategy);
        c.end(f);
        expect_edits_home(f, c.what);
        expect_no_merge_state(f, c.what);
        EXPECT_EQ(read_text(f.repo.path() / "README.md"), c.readme) << c.what;
        EXPECT_EQ(f.info("a")->git_status, c.status) << c.what;
        if (c.status == GitStatus::Merged) {
            EXPECT_EQ(f.info("a")->commit_hash, f.repo.git({"rev-parse", "HEAD"})) << c.what;
        }
        // Nothing is left to abort: git's refusal is the answer, and the user's edits stay.
        EXPECT_FALSE(f.fails("abort_merge", {{"agentId", "a"}}).empty()) << c.what;
        EXPECT_FALSE(f.fails("abort_pull", {{"workspacePath", f.repo.dir()}}).empty()) << c.what;
        expect_edits_home(f, c.what);
    }
}

// The program ends mid-merge; the record on disk brings the edits home at the next start, once no
// merge is in progress there (at once when the user committed meanwhile, else at the first git
// work after the merge ended).
TEST(MergeEndings, AProgramThatEndedMidMergeBringsTheEditsHomeAtItsNextStart)
{
    for (bool committed_while_down : {true, false}) {
        std::string what = committed_while_down ? "committed while down" : "still merging at start";
        GitAgentFixture f;
        prepare_conflicted_merge(f);
        auto records_file = f.app.state->merge_stashes.file();
        ASSERT_TRUE(fs::exists(records_file));
        EXPECT_NE(read_text(records_file).find(stash_list(f)), std::string::npos) << what;
        if (committed_while_down)
            resolve_by_commit(f);

        // The next start: a new state over the same data folder.
        auto next = std::make_unique<AppState>(SessionManager::create().value());
        ASSERT_EQ(next->merge_stashes.all().size(), 1u);
        // Agents come back one by one after the start: the record waits for its agent.
        auto only_waiting_for_the_agent = [&] {
            auto records = next->merge_stashes.all();
            return records.size() == 1 && records[0].stash_id.empty() && records[0].agent_id == "a";
        };
        if (committed_while_down) {
            // As the window starts: a job on the pool; the page hears of it once it asks.
            WorkerPool pool;
            start_merge_stash_recovery(*next, f.app.host, pool);
            for (int i = 0; i < 400 && !only_waiting_for_the_agent(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            expect_edits_home(f, what, next.get());
            auto reports = next->merge_stashes.take_reports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0]["restored"], true);
            EXPECT_EQ(reports[0]["agent_id"], "a");
        } else {
            settle_recorded_workspaces(*next, f.app.host);
            EXPECT_NE(stash_list(f), "") << what;
            EXPECT_EQ(next->merge_stashes.all().size(), 1u) << what;
            EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "notes\n");
            f.repo.git({"reset", "--merge"}); // the user gives the squash up by hand
            settle_recorded_workspaces(*next, f.app.host);
            EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "user's unstaged edit\n");
            EXPECT_EQ(staged(f), "staged.txt");
            EXPECT_EQ(stash_list(f), "");
        }
        EXPECT_TRUE(only_waiting_for_the_agent()) << what;
        EXPECT_EQ(parse_merge_stash_file(read_text(records_file)), next->merge_stashes.all()) << what;
        // The agent is resumed: the next refresh puts it back from Conflicted.
        next->agent_list.lock()->push_back(find_agent(*f.app.state->agent_list.lock(), "a"));
        settle_recorded_workspaces(*next, f.app.host);
        EXPECT_TRUE(next->merge_stashes.all().empty()) << what;
        EXPECT_EQ(f.info("a")->git_status, committed_while_down ? GitStatus::Merged : GitStatus::Committed) << what;
        expect_no_merge_state(f, what);
    }
}

// The resolution touches the file the user had edited: the pop conflicts, the entry stays in the
// stash list, and the page is told its id, the file and git's own reason, until dismissed.
TEST(MergeEndings, APopThatConflictsAfterTheMergeEndedKeepsTheEntryAndSaysWhere)
{
    GitAgentFixture f;
    prepare_conflicted_merge(f);
    auto stash = stash_list(f);
    f.repo.write("README.md", "resolved\n");
    f.repo.write("notes.txt", "the resolution changed notes too\n");
    f.repo.git({"add", "README.md", "notes.txt"});
    f.repo.git({"commit", "-q", "-m", "resolved"});

    f.ok("get_unified_diff", Json::object());
    EXPECT_EQ(stash_list(f), stash);
    EXPECT_EQ(f.repo.git({"diff", "--name-only", "--diff-filter=U"}), "notes.txt");
    EXPECT_FALSE(git_file_exists(f, "MERGE_HEAD"));
    EXPECT_FALSE(git_file_exists(f, "SQUASH_MSG"));
    EXPECT_FALSE(git_file_exists(f, "index.lock"));
    auto reports = f.app.host.events_named("merge-stash");
    ASSERT_EQ(reports.size(), 1u);
    auto const& report = reports[0].payload;
    EXPECT_EQ(report["restored"], false);
    EXPECT_EQ(report["stash_id"], stash);
    EXPECT_EQ(report["agent_id"], "a");
    EXPECT_EQ(report["files"], Json({"notes.txt"}));
    std::string message = report["message"];
    EXPECT_NE(message.find(stash), std::string::npos) << message;
    EXPECT_NE(message.find("CONFLICT (content): Merge conflict in notes.txt"), std::string::npos) << message;
    EXPECT_NE(message.find("files left in conflict: notes.txt"), std::string::npos) << message;
    EXPECT_TRUE(f.app.state->merge_stashes.all().empty());
    // Told once.
    f.ok("get_unified_diff", Json::object());
    EXPECT_EQ(f.app.host.events_named("merge-stash").size(), 1u);
}

// An earlier merge's entry comes home before a later merge puts the edits aside again, and the
// later abort pops only what is the merge's; an entry of the user's own stays where it is.
TEST(MergeEndings, AnEarlierMergesEntryIsNeverTakenForALaterOne)
{
    GitAgentFixture f;
    f.add_agent("b", {.name = "Heron", .git_status = GitStatus::Committed});
    f.commit_in_agent("b", "README.md", "b's line\n");
    prepare_conflicted_merge(f);
    resolve_by_commit(f);
    // The user's own stash entry, on top of the merge's.
    f.repo.write("own.txt", "own\n");
    f.repo.git({"add", "own.txt"});
    f.repo.git({"stash", "push", "-q", "-m", "mine", "--", "own.txt"});
    auto own = f.repo.git({"rev-parse", "refs/stash"});

    auto result = f.ok("merge_agent", {{"agentId", "b"}});
    ASSERT_TRUE(result["conflicts"].is_array());
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Merged);
    EXPECT_EQ(f.ok("abort_merge", {{"agentId", "b"}}), Json(nullptr));
    EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "user's unstaged edit\n");
    EXPECT_EQ(staged(f), "staged.txt");
    EXPECT_EQ(f.repo.git({"stash", "list", "--format=%H"}), own);
    expect_no_merge_state(f, "later abort");
}

// After a merge that went through, a pop that conflicts is reported with the stash id, the files
// and git's own reason (git prints the CONFLICT lines on its standard output); the merge stands.
TEST(MergeFlowStash, APopThatConflictsAfterASuccessfulMergeIsReportedTruthfully)
{
    GitAgentFixture f;
    f.add_agent("a", {.name = "Otter"});
    f.commit_in_agent("a", "README.md", "agent's line\n");
    f.repo.write("README.md", "user's uncommitted line\n");

    auto result = f.ok("merge_agent", {{"agentId", "a"}});
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["commit_hash"], f.repo.git({"rev-parse", "--short", "HEAD"}));
    auto stash = stash_list(f);
    ASSERT_NE(stash, "");
    std::string error = result["error"];
    EXPECT_EQ(error.find("Git error: ,"), std::string::npos) << error;
    EXPECT_NE(error.find("kept in the stash as " + stash), std::string::npos) << error;
    EXPECT_NE(error.find("CONFLICT (content): Merge conflict in README.md"), std::string::npos) << error;
    EXPECT_NE(error.find("files left in conflict: README.md"), std::string::npos) << error;
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Merged);
}

// The pop restores the index too: what the user had staged is staged again after the merge.
TEST(MergeFlowStash, StagedEditsComeBackStaged)
{
    GitAgentFixture f;
    f.add_agent("a");
    f.commit_in_agent("a", "feature.txt", "feature\n");
    make_user_edits(f);

    EXPECT_EQ(f.ok("merge_agent", {{"agentId", "a"}})["success"], true);
    EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M notes.txt\nM  staged.txt");
    EXPECT_EQ(stash_list(f), "");
}

// The auto-commit and the auto-stash cannot be skipped silently: when git fails there, the merge
// fails with git's reason and nothing is merged. A push that saves nothing (only untracked files)
// is not a failure.
TEST(MergeFlowStash, AFailedAutoCommitOrStashFailsTheMergeAndMergesNothing)
{
    struct Case {
        std::string what;
        std::function<void(GitAgentFixture&, fs::path const&)> break_it;
        std::string reason;
    };
    auto git_dir_of = [](GitAgentFixture& f, fs::path const& folder) {
        return folder / f.repo.git_in(folder, {"rev-parse", "--git-dir"});
    };
    std::vector<Case> const cases {
        {"status fails in the worktree",
            [&](GitAgentFixture& f, fs::path const& worktree) {
                std::ofstream(git_dir_of(f, worktree) / "index", std::ios::trunc) << "not an index";
            },
            "index"},
        {"add fails in the worktree",
            [&](GitAgentFixture& f, fs::path const& worktree) {
                std::ofstream(git_dir_of(f, worktree) / "index.lock") << "";
            },
            "index.lock"},
        {"stash fails in the workspace",
            [&](GitAgentFixture& f, fs::path const&) { std::ofstream(git_dir_of(f, f.repo.path()) / "index.lock") << ""; },
            "Your uncommitted changes could not be put aside: "},
    };
    for (auto const& c : cases) {
        GitAgentFixture f;
        auto worktree = f.add_agent("a", {.git_status = GitStatus::Committed});
        f.commit_in_agent("a", "feature.txt", "feature\n");
        f.repo.write_in(worktree, "uncommitted.txt", "agent left this\n");
        f.repo.write("README.md", "user's edit\n");
        auto head = f.repo.git({"rev-parse", "HEAD"});
        c.break_it(f, worktree);

        auto text = f.fails("merge_agent", {{"agentId", "a"}});
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head) << c.what;
        EXPECT_FALSE(fs::exists(f.repo.path() / "feature.txt")) << c.what;
        EXPECT_EQ(read_text(f.repo.path() / "README.md"), "user's edit\n") << c.what;
        EXPECT_EQ(stash_list(f), "") << c.what;
        EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed) << c.what;
    }
    {
        GitAgentFixture f;
        f.add_agent("a");
        f.commit_in_agent("a", "feature.txt", "feature\n");
        f.repo.write("untracked.txt", "mine\n");
        EXPECT_EQ(f.ok("merge_agent", {{"agentId", "a"}})["success"], true);
        EXPECT_EQ(read_text(f.repo.path() / "untracked.txt"), "mine\n");
        EXPECT_EQ(stash_list(f), "");
    }
}

// merge_all_safe reports an abort that failed instead of hiding it behind "has merge conflicts";
// the user's changes then wait in the stash, recorded, until the merge has ended.
TEST(MergeFlowStash, AFailedAbortInsideMergeAllIsReported)
{
    GitAgentFixture f;
    prepare_conflicted_merge(f);
    f.ok("abort_merge", {{"agentId", "a"}});
    TempDir bin;
    {
        std::ofstream script(bin.path() / "git");
        script << "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --abort|--merge) echo 'fatal: cannot abort here' >&2; exit 128;; "
                  "esac; done\nexec '"
               << real_git_path() << "' \"$@\"\n";
    }
    fs::permissions(bin.path() / "git", fs::perms::owner_all);
    std::optional<EnvVar> path;
    path.emplace("PATH", bin.path().string() + ":" + std::getenv("PATH"));

    auto summary = f.ok("merge_all_safe", Json::object());
    ASSERT_EQ(summary["failed"].size(), 1u);
    std::string reason = summary["failed"][0][1];
    EXPECT_NE(reason.find("Otter has merge conflicts; the merge could not be aborted: "), std::string::npos) << reason;
    EXPECT_NE(reason.find("cannot abort here"), std::string::npos) << reason;
    EXPECT_EQ(f.app.state->merge_stashes.all().size(), 1u);

    path.reset();
    f.repo.git({"reset", "--merge"});
    f.ok("get_unified_diff", Json::object());
    expect_edits_home(f, "after the user gave the merge up");
}

// A merge commit is asked for: there is one, with its message, even where git could fast-forward.
// A squash that brings nothing leaves no SQUASH_MSG or AUTO_MERGE behind.
TEST(MergeFlowStash, AMergeCommitIsAlwaysAMergeCommitAndNothingIsLeftBehind)
{
    {
        GitAgentFixture f;
        f.add_agent("a");
        f.commit_in_agent("a", "feature.txt", "feature\n");
        auto before = f.repo.git({"rev-parse", "HEAD"});
        EXPECT_EQ(f.ok("merge_agent", {{"agentId", "a"}, {"strategy", "MergeCommit"}, {"message", "given"}})["success"], true);
        EXPECT_EQ(f.repo.git({"log", "-1", "--format=%s%n%P"}), "given\n" + before + " " + f.repo.git({"rev-parse", "vorn/a"}));
        expect_no_merge_state(f, "merge commit");
    }
    {
        GitAgentFixture f;
        f.add_agent("a");
        f.commit_in_agent("a", "feature.txt", "feature\n");
        f.repo.write("feature.txt", "feature\n");
        f.repo.commit_all("the same change on main");
        auto result = f.ok("merge_agent", {{"agentId", "a"}});
        EXPECT_EQ(result["error"], "No committed changes to merge \u2014 commit your changes first");
        expect_no_merge_state(f, "nothing to squash");
    }
}

// The undo of a merge keeps the user's edits that the merge itself put back, putting them aside
// around its reset as the merge did; an edit made after the merge still refuses the undo.
TEST(UndoLastMergeStash, TheEditsTheMergePutBackSurviveTheUndo)
{
    for (bool edited_since : {false, true}) {
        GitAgentFixture f;
        f.add_agent("a", {.git_status = GitStatus::Committed});
        f.commit_in_agent("a", "feature.txt", "feature\n");
        auto before = make_user_edits(f);
        ASSERT_EQ(f.ok("merge_agent", {{"agentId", "a"}})["success"], true);
        if (edited_since) {
            f.repo.write("notes.txt", "edited after the merge\n");
            auto status = f.repo.git({"status", "--porcelain"});
            EXPECT_EQ(f.fails("undo_last_merge", {{"agentId", "a"}}), "The workspace has uncommitted changes, aborting undo");
            EXPECT_EQ(f.repo.git({"status", "--porcelain"}), status);
            EXPECT_EQ(f.info("a")->git_status, GitStatus::Merged);
            continue;
        }
        EXPECT_EQ(f.ok("undo_last_merge", {{"agentId", "a"}}), Json(nullptr));
        EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), before);
        EXPECT_FALSE(fs::exists(f.repo.path() / "feature.txt"));
        EXPECT_EQ(f.repo.git({"status", "--porcelain"}), " M notes.txt\nM  staged.txt");
        EXPECT_EQ(stash_list(f), "");
        EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);
    }
}

// The merge dialog gives up, on closing, only a conflict nobody has touched: the fingerprint is
// answered with the conflicts, stays while nothing changes and moves with an edit or a file marked
// resolved.
TEST(MergeEndings, TheMergeStateTellsATouchedConflictFromAnUntouchedOne)
{
    GitAgentFixture f;
    Json merged;
    prepare_conflicted_merge(f, nullptr, &merged);
    auto shown = f.ok("get_merge_state", {{"agentId", "a"}});
    EXPECT_EQ(shown["in_progress"], true);
    ASSERT_TRUE(shown["fingerprint"].is_string());
    // The merge's own answer carries the state it stopped in, before anyone could edit.
    EXPECT_EQ(merged["fingerprint"], shown["fingerprint"]);
    EXPECT_EQ(f.ok("get_merge_state", {{"agentId", "a"}}), shown);

    f.repo.write("README.md", read_text(f.repo.path() / "README.md") + "an edit\n");
    auto edited = f.ok("get_merge_state", {{"agentId", "a"}});
    EXPECT_NE(edited["fingerprint"], shown["fingerprint"]);
    f.repo.git({"add", "README.md"});
    auto staged_state = f.ok("get_merge_state", {{"agentId", "a"}});
    EXPECT_EQ(staged_state["in_progress"], true); // SQUASH_MSG
    EXPECT_NE(staged_state["fingerprint"], edited["fingerprint"]);

    f.ok("abort_merge", {{"agentId", "a"}});
    EXPECT_EQ(f.ok("get_merge_state", {{"agentId", "a"}}), Json::parse(R"({"in_progress":false,"fingerprint":null})"));
    EXPECT_EQ(f.fails("get_merge_state", {{"agentId", "nobody"}}), "Agent not found");
}

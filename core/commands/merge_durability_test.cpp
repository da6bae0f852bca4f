// A merge's state survives the program's end at any moment, and the records that carry it name
// only what the program made. The program is a child process of the test that the test kills
// (SIGKILL) at a chosen moment of the merge: a git hook or a git wrapper on PATH stops there, says
// so and waits; a new state over the same data folder is the next start.

#include "agent/agent_adapter.h"
#include "base/worker_pool.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/merge_stash_records.h"
#include "lifecycle/agent_registry.h"
#include "support/git_agent_fixture.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_text(fs::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_script(fs::path const& file, std::string const& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    fs::permissions(file, fs::perms::owner_all);
}

std::string stash_list(GitAgentFixture& f) { return f.repo.git({"stash", "list", "--format=%H"}); }
std::string staged(GitAgentFixture& f) { return f.repo.git({"diff", "--cached", "--name-only"}); }

// The moment a merge stops at: armed once, it says it was reached (a file) and waits to be let
// go, then fails, so git goes no further than where the program was killed.
class Gate {
public:
    std::string stop_lines() const
    {
        auto dir = m_dir.path().string();
        return "if rm '" + dir + "/armed' 2>/dev/null; then : > '" + dir + "/reached'; while [ ! -e '" + dir
            + "/release' ]; do sleep 0.02; done; exit 1; fi\n";
    }
    // A hook of the repository's (shared by its worktrees).
    void as_hook(GitAgentFixture& f, std::string const& name) const
    {
        write_script(f.repo.path() / ".git" / "hooks" / name, "#!/bin/sh\n" + stop_lines() + "exit 0\n");
    }
    // A git on PATH that stops when one of its arguments is word; answers the new PATH.
    std::string as_git_wrapper(std::string const& word) const
    {
        auto bin = m_dir.path() / "bin";
        write_script(bin / "git", "#!/bin/sh\nfor a in \"$@\"; do if [ \"$a\" = '" + word + "' ]; then\n" + stop_lines() + "fi; done\nexec '" + real_git_path() + "' \"$@\"\n");
        return bin.string() + ":" + std::getenv("PATH");
    }
    void arm() const { std::ofstream(m_dir.path() / "armed") << ""; }
    bool reached() const { return fs::exists(m_dir.path() / "reached"); }
    void release() const { std::ofstream(m_dir.path() / "release") << ""; }

private:
    TempDir m_dir;
};

// The program, in a process of its own (and a process group that holds its git children): it
// runs one command as the page would and waits to be killed.
pid_t start_program(GitAgentFixture& f, std::string const& command, Json args, std::optional<std::string> const& path)
{
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (path)
            setenv("PATH", path->c_str(), 1);
        WorkerPool workers;
        auto dispatcher = f.app.dispatcher_on(workers);
        dispatcher->dispatch(command, std::move(args), [](bool, Json) { _exit(0); });
        for (;;)
            pause();
    }
    setpgid(pid, pid);
    return pid;
}

// Kills the program, lets its git children finish what they were doing (the gate fails them) and
// waits until none is left.
void kill_program(pid_t pid, Gate const& gate)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    gate.release();
    ASSERT_TRUE(wait_until([&] { return kill(-pid, 0) != 0 && errno == ESRCH; })) << "git children still running";
}

// The next start: a new state over the same data folder, the agents restored as they were saved.
std::unique_ptr<AppState> start_again(GitAgentFixture& f)
{
    auto next = std::make_unique<AppState>(SessionManager::create().value());
    for (auto const& agent : *f.app.state->agent_list.lock())
        next->agent_list.lock()->push_back(agent);
    return next;
}

std::optional<GitStatus> status_in(AppState& state, std::string const& id)
{
    auto agents = state.agent_list.lock();
    auto agent = find_agent(*agents, id);
    return agent ? std::optional(agent->git_status()) : std::nullopt;
}

void expect_edits_home(GitAgentFixture& f, std::string const& what)
{
    EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "user's unstaged edit\n") << what;
    EXPECT_EQ(read_text(f.repo.path() / "staged.txt"), "user's staged edit\n") << what;
    EXPECT_EQ(staged(f), "staged.txt") << what;
    EXPECT_EQ(stash_list(f), "") << what;
}

}

TEST(MergeDurability, AProgramKilledAtAnyMomentOfAMergeBringsTheEditsHomeAtItsNextStart)
{
    enum class Stop { GitWord,
        Hook };
    struct Case {
        std::string what;
        Stop stop;
        std::string where; // the git argument, or the hook's name
        bool agent_leaves_work_uncommitted;
        bool merged;
    };
    std::vector<Case> const cases {
        {"before the stash", Stop::GitWord, "create", false, false},
        {"after the stash, before the checkout", Stop::GitWord, "checkout", false, false},
        {"during the auto-commit's hook", Stop::Hook, "pre-commit", true, false},
        {"after the merge commit", Stop::Hook, "post-commit", false, true},
        {"before the pop", Stop::GitWord, "pop", false, true},
    };
    for (auto const& c : cases) {
        GitAgentFixture f;
        auto worktree = f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
        f.commit_in_agent("a", "feature.txt", "agent's feature\n");
        auto agent_commit = f.repo.git({"rev-parse", "vorn/a"});
        if (c.agent_leaves_work_uncommitted)
            f.repo.write_in(worktree, "late.txt", "agent's late work\n");
        make_user_edits(f);
        auto before = f.repo.git({"rev-parse", "HEAD"});

        Gate gate;
        std::optional<std::string> path;
        if (c.stop == Stop::GitWord)
            path = gate.as_git_wrapper(c.where);
        else
            gate.as_hook(f, c.where);
        gate.arm();
        auto program = start_program(f, "merge_agent", {{"agentId", "a"}}, path);
        ASSERT_TRUE(wait_until([&] { return gate.reached(); })) << c.what;
        kill_program(program, gate);

        auto next = start_again(f);
        ASSERT_FALSE(next->merge_stashes.all().empty()) << c.what << ": the merge left no record";
        settle_recorded_workspaces(*next, f.app.host);

        expect_edits_home(f, c.what);
        EXPECT_TRUE(next->merge_stashes.all().empty()) << c.what;
        EXPECT_EQ(status_in(*next, "a"), c.merged ? GitStatus::Merged : GitStatus::Committed) << c.what;
        if (c.merged) {
            EXPECT_EQ(read_text(f.repo.path() / "feature.txt"), "agent's feature\n") << c.what;
        } else {
            EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), before) << c.what;
        }
        // The agent's commits stay on its branch, and what it left uncommitted stays in its worktree.
        EXPECT_EQ(f.repo.git({"merge-base", "--is-ancestor", agent_commit, "vorn/a"}), "") << c.what;
        if (c.agent_leaves_work_uncommitted) {
            EXPECT_EQ(read_text(worktree / "late.txt"), "agent's late work\n") << c.what;
        }
        for (auto name : {"MERGE_HEAD", "SQUASH_MSG", "index.lock"})
            EXPECT_FALSE(fs::exists(f.repo.path() / ".git" / name)) << c.what << ": " << name;
    }
}

// Ending the program while a merge runs waits for the merge to finish: exit_app answers (and asks
// for the exit) only after the merge has answered, and the edits are home.
TEST(MergeDurability, ExitAppWaitsForARunningMerge)
{
    GitAgentFixture f;
    auto worktree = f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
    f.commit_in_agent("a", "feature.txt", "agent's feature\n");
    f.repo.write_in(worktree, "late.txt", "agent's late work\n");
    make_user_edits(f);
    Gate gate;
    gate.as_hook(f, "pre-commit");
    gate.arm();

    std::atomic<bool> merge_answered = false;
    std::atomic<bool> exit_answered = false;
    std::string notes_at_exit;
    f.app.dispatcher->dispatch("merge_agent", {{"agentId", "a"}}, [&](bool, Json) { merge_answered = true; });
    ASSERT_TRUE(wait_until([&] { return gate.reached(); }));
    f.app.dispatcher->dispatch("exit_app", Json::object(), [&](bool, Json) {
        notes_at_exit = read_text(f.repo.path() / "notes.txt");
        exit_answered = true;
    });
    gate.release();
    ASSERT_TRUE(wait_until([&] { return exit_answered.load() && merge_answered.load(); }));
    // The merge had ended, and put the edits back, before the program was let go.
    EXPECT_EQ(notes_at_exit, "user's unstaged edit\n");
    EXPECT_EQ(f.app.host.exit_status(), 0);
    expect_edits_home(f, "exit mid-merge");
    EXPECT_TRUE(f.app.state->merge_stashes.all().empty());
}

namespace {

// The user's edits put aside by a conflicted squash of agent "a" (README.md changed on both sides).
void start_conflicted_merge(GitAgentFixture& f)
{
    f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
    f.commit_in_agent("a", "README.md", "agent's line\n");
    f.repo.write("README.md", "user's line\n");
    make_user_edits(f);
    auto result = f.ok("merge_agent", {{"agentId", "a"}});
    ASSERT_TRUE(result["conflicts"].is_array());
    ASSERT_EQ(read_text(f.repo.path() / "notes.txt"), "notes\n");
}

void resolve_by_commit(GitAgentFixture& f)
{
    f.repo.write("README.md", "resolved\n");
    f.repo.git({"add", "README.md"});
    f.repo.git({"commit", "-q", "-m", "resolved"});
}

}

// While a merge is in progress (here a squash whose resolution is staged), every command that
// would stash, check out or commit in the workspace refuses, naming the merge, and changes nothing.
TEST(MergeDurability, ASecondMergeWaitsUntilTheFirstEnds)
{
    GitAgentFixture f;
    start_conflicted_merge(f);
    f.add_agent("b", {.name = "Heron", .git_status = GitStatus::Committed});
    f.commit_in_agent("b", "b.txt", "b's work\n");
    f.repo.write("README.md", "resolved\n");
    f.repo.git({"add", "README.md"});
    auto stash = stash_list(f);
    auto head = f.repo.git({"rev-parse", "HEAD"});
    std::string const refusal = "A merge into main is in progress: finish or abort it first";

    EXPECT_EQ(f.fails("merge_agent", {{"agentId", "b"}}), refusal);
    EXPECT_EQ(f.fails("pull_branch", {{"workspacePath", f.repo.dir()}}), refusal);
    EXPECT_EQ(f.fails("cherry_pick_files", {{"agentId", "b"}, {"files", {"b.txt"}}}), refusal);
    auto summary = f.ok("merge_all_safe", Json::object());
    ASSERT_EQ(summary["failed"].size(), 1u);
    EXPECT_EQ(summary["failed"][0][1], refusal);
    EXPECT_EQ(summary["merged"], Json::array());

    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_TRUE(fs::exists(f.repo.path() / ".git" / "SQUASH_MSG"));
    EXPECT_EQ(read_text(f.repo.path() / "README.md"), "resolved\n");
    EXPECT_EQ(staged(f), "README.md");
    EXPECT_EQ(stash_list(f), stash);
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Conflicted);
    EXPECT_EQ(f.info("b")->git_status, GitStatus::Committed);
    EXPECT_FALSE(fs::exists(f.repo.path() / "b.txt"));

    // The first merge ends with the user's commit: the second goes through, the edits are home.
    f.repo.git({"commit", "-q", "-m", "resolved"});
    EXPECT_EQ(f.ok("merge_agent", {{"agentId", "b"}})["success"], true);
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Merged);
    EXPECT_EQ(f.info("b")->git_status, GitStatus::Merged);
    expect_edits_home(f, "after both merges");
}

// A merge given up by hand, then a commit of the user's: the agent's work is in no commit, so the
// agent is Committed again (said in the status bar), and removing it keeps its branch.
TEST(MergeDurability, AMergeGivenUpByHandIsNotCountedByTheNextCommit)
{
    GitAgentFixture f;
    start_conflicted_merge(f);
    auto agent_commit = f.repo.git({"rev-parse", "vorn/a"});
    f.repo.git({"reset", "--merge"});
    f.repo.write("other.txt", "the user's own work\n");
    f.repo.git({"add", "other.txt"});
    f.repo.git({"commit", "-q", "-m", "the user's own commit"});

    f.ok("get_unified_diff", Json::object());
    expect_edits_home(f, "after the refresh");
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);
    EXPECT_NE(f.info("a")->commit_hash, f.repo.git({"rev-parse", "HEAD"}));
    bool told = false;
    for (auto const& event : f.app.host.events_named("merge-stash"))
        told = told || (event.payload["restored"] == true && event.payload["message"] == "The merge of Otter into main was abandoned: its work was not merged");
    EXPECT_TRUE(told);

    f.ok("remove_agent", {{"agentId", "a"}});
    EXPECT_EQ(f.repo.git({"rev-parse", "vorn/a"}), agent_commit);
}

// After a merge, removal deletes the agent's branch only while its tip is the tip that was merged.
TEST(MergeDurability, RemovalKeepsABranchThatGainedCommitsAfterItsMerge)
{
    GitAgentFixture f;
    f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
    f.commit_in_agent("a", "feature.txt", "feature\n");
    ASSERT_EQ(f.ok("merge_agent", {{"agentId", "a"}})["success"], true);
    f.commit_in_agent("a", "more.txt", "more\n");
    auto tip = f.repo.git({"rev-parse", "vorn/a"});
    f.ok("remove_agent", {{"agentId", "a"}});
    EXPECT_EQ(f.repo.git({"rev-parse", "vorn/a"}), tip);
}

// A cherry-pick right after a merge resolved by commit first brings the user's edit home, then
// refuses to overwrite it.
TEST(MergeDurability, ACherryPickAfterAResolvedMergeSeesTheUsersEdit)
{
    GitAgentFixture f;
    start_conflicted_merge(f);
    f.add_agent("b", {.name = "Heron", .git_status = GitStatus::Committed});
    f.commit_in_agent("b", "notes.txt", "b's notes\n");
    resolve_by_commit(f);
    auto head = f.repo.git({"rev-parse", "HEAD"});

    auto text = f.fails("cherry_pick_files", {{"agentId", "b"}, {"files", {"notes.txt"}}});
    EXPECT_EQ(text, "Uncommitted changes to notes.txt would be overwritten");
    expect_edits_home(f, "after the cherry-pick");
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
}

// A record lives as long as its entry: a workspace folder missing at one start keeps its
// records, and 70 records with entries outlast the cap that stash-less records give way to.
TEST(MergeDurability, ARecordLivesAsLongAsItsStash)
{
    {
        GitAgentFixture f;
        start_conflicted_merge(f);
        auto records_file = f.app.state->merge_stashes.file();
        auto recorded = read_text(records_file);
        auto moved = f.repo.path().string() + "-unplugged";
        fs::rename(f.repo.path(), moved);
        auto next = start_again(f);
        settle_recorded_workspaces(*next, f.app.host);
        EXPECT_EQ(next->merge_stashes.all().size(), 1u);
        EXPECT_EQ(read_text(records_file), recorded);
        fs::rename(moved, f.repo.path());

        f.repo.git({"reset", "--merge"});
        auto after = start_again(f);
        settle_recorded_workspaces(*after, f.app.host);
        expect_edits_home(f, "after the folder came back");
        EXPECT_TRUE(after->merge_stashes.all().empty());
    }
    {
        GitAgentFixture f;
        auto& records = f.app.state->merge_stashes;
        auto workspace = normal_workspace_text(f.repo.path());
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(records.add({workspace, "removed-" + std::to_string(i), "", ""}));
        std::vector<std::string> stashes;
        for (int i = 0; i < 70; ++i) {
            f.repo.write("README.md", "edit " + std::to_string(i) + "\n");
            f.repo.git({"stash", "push", "-q", "-m", "vorn-auto-stash-for-merge"});
            stashes.push_back(f.repo.git({"rev-parse", "refs/stash"}));
            ASSERT_TRUE(records.add({workspace, "", stashes.back(), ""}));
        }
        auto kept = parse_merge_stash_file(read_text(records.file()));
        ASSERT_EQ(kept.size(), 70u);
        for (size_t i = 0; i < stashes.size(); ++i)
            EXPECT_EQ(kept[i].stash_id, stashes[i]);

        // Entries gone from git's list take their records with them, without a pop.
        f.repo.git({"stash", "clear"});
        settle_recorded_workspaces(*f.app.state, f.app.host);
        EXPECT_TRUE(records.all().empty());
        EXPECT_EQ(f.repo.git({"status", "--porcelain"}), "");
    }
}

// A record that cannot be written fails the merge before anything moves.
TEST(MergeDurability, AMergeThatCannotBeRecordedMovesNothing)
{
    GitAgentFixture f;
    f.add_agent("a", {.name = "Otter", .git_status = GitStatus::Committed});
    f.commit_in_agent("a", "feature.txt", "feature\n");
    make_user_edits(f);
    auto head = f.repo.git({"rev-parse", "HEAD"});
    auto file = f.app.state->merge_stashes.file();
    fs::remove(file);
    fs::create_directories(file); // a folder where the file should be: nothing can be written there

    auto text = f.fails("merge_agent", {{"agentId", "a"}});
    EXPECT_TRUE(text.starts_with("The merge could not be recorded: ")) << text;
    EXPECT_EQ(f.repo.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(read_text(f.repo.path() / "notes.txt"), "user's unstaged edit\n");
    EXPECT_EQ(staged(f), "staged.txt");
    EXPECT_EQ(stash_list(f), "");
    EXPECT_FALSE(fs::exists(f.repo.path() / "feature.txt"));
    EXPECT_EQ(f.info("a")->git_status, GitStatus::Committed);
}

// A crafted merge-stashes.json naming folders the program never merged in: a relative or
// unnormalised path is set aside and reported; a repository whose stash list holds no entry of the
// merge's under the recorded id is never touched (no git runs there: its fsmonitor program would).
TEST(MergeDurability, ACraftedRecordFileTouchesNoForeignRepository)
{
    GitAgentFixture f;
    TempDir foreign_root;
    auto foreign = foreign_root.path() / "foreign";
    fs::create_directories(foreign);
    run_shell("git init -q -b main . && git -c user.name=x -c user.email=x@y commit -q --allow-empty -m start", foreign);
    std::ofstream(foreign / "own.txt") << "own\n";
    run_shell("git add own.txt && git -c user.name=x -c user.email=x@y stash push -q -m mine", foreign);
    auto own_stash = run_shell("git rev-parse refs/stash", foreign);
    own_stash.erase(own_stash.find_last_not_of("\n") + 1);
    auto ran = foreign_root.path() / "fsmonitor-ran";
    write_script(foreign_root.path() / "fsmonitor", "#!/bin/sh\n: > '" + ran.string() + "'\nexit 1\n");
    run_shell("git config core.fsmonitor '" + (foreign_root.path() / "fsmonitor").string() + "'", foreign);
    auto stashes_before = run_shell("git stash list --format=%H", foreign);

    auto file = f.app.state->merge_stashes.file();
    Json crafted = Json::array({
        {{"workspace_path", foreign.string()}, {"agent_id", ""}, {"stash_id", own_stash}, {"pre_merge_commit", ""}},
        {{"workspace_path", "foreign"}, {"agent_id", ""}, {"stash_id", own_stash}, {"pre_merge_commit", ""}},
        {{"workspace_path", foreign.string() + "/../foreign"}, {"agent_id", ""}, {"stash_id", own_stash}, {"pre_merge_commit", ""}},
        {{"workspace_path", foreign.string()}, {"agent_id", "a"}, {"stash_id", ""}, {"pre_merge_commit", ""}},
    });
    std::ofstream(file) << crafted.dump();

    auto next = start_again(f);
    WorkerPool pool;
    start_merge_stash_recovery(*next, f.app.host, pool);
    ASSERT_TRUE(wait_until([&] { return next->merge_stashes.all().size() == 1; }));
    settle_recorded_workspaces(*next, f.app.host);

    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(run_shell("git stash list --format=%H", foreign), stashes_before);
    EXPECT_EQ(read_text(foreign / "own.txt"), ""); // still in the user's own stash
    // The record of an agent that works elsewhere waits, untouched, for its agent.
    auto left = next->merge_stashes.all();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].agent_id, "a");
    auto reports = next->merge_stashes.take_reports();
    ASSERT_EQ(reports.size(), 2u);
    for (auto const& report : reports) {
        EXPECT_EQ(report["restored"], false);
        EXPECT_NE(std::string(report["message"]).find("was set aside"), std::string::npos) << report["message"];
    }
    bool kept_beside = false;
    for (auto const& entry : fs::directory_iterator(file.parent_path()))
        kept_beside = kept_beside || entry.path().filename().string().starts_with("merge-stashes.set-aside-");
    EXPECT_TRUE(kept_beside);
}

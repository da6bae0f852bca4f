/*
 * Checks what stopping and removing an agent take away and what they must leave. The first test
 * calls remove_agent_files directly with hand-made records, one per kind of folder and branch; the
 * others mostly send commands through the dispatcher to real fake-agent programs in temporary
 * repositories. Results are read back from the disk, from git, from the agent list and from the
 * host's events. The last tests turn to timing: removals at once, an id reused during a slow stop,
 * and writes stuck on a full terminal.
 */
#include "git_ops/repo_locks.h"
#include "lifecycle/agent_files.h"
#include "lifecycle/agent_paths.h"

#include "agent/agent_adapter.h"
#include "lifecycle/agent_registry.h"
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"
#include "terminal/process_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::LifecycleFixture;
using test::TestRepo;

// The full refs/heads/ path keeps a tag or a remote branch of the same name from counting.
bool has_branch(TestRepo const& repo, std::string const& branch)
{
    return repo.try_git(repo.path(), {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).exit_code == 0;
}

// The new branch starts at HEAD, so until something is committed in the worktree it holds no
// commit of its own.
fs::path inner_worktree(TestRepo const& repo, std::string const& relative, std::string const& branch)
{
    auto folder = repo.path() / relative;
    repo.git({"worktree", "add", "--quiet", "-b", branch, folder.string(), "HEAD"});
    return folder;
}

// Builds the record that a stop would hand to the removal, without running a program. The folder
// and the branch are set separately so that a case can combine them in ways a normal start would
// not.
StoppedAgent stopped(std::string id, std::optional<fs::path> worktree, std::optional<fs::path> workspace,
    std::optional<std::string> branch, GitStatus status = GitStatus::None)
{
    StoppedAgent agent;
    agent.info.id = std::move(id);
    agent.worktree_path = std::move(worktree);
    agent.workspace_path = std::move(workspace);
    agent.worktree_branch = std::move(branch);
    agent.git_status = status;
    return agent;
}

// What remove_agent deletes, case by case: only Vorn's own folders, and a branch only when none of
// its commits would be lost.
TEST(RemoveAgentFiles, DeletesOnlyWhatIsVornsAndLosesNoCommit)
{
    IsolatedHome home;
    TestRepo repo;
    auto temp = home.temp();

    // The folder's name carries the agent's id: vorn-free-f1 is deleted for f1, while f2 pointing
    // at vorn-free-other leaves that folder in place.
    auto free_folder = temp / "vorn-free-f1";
    auto other_free = temp / "vorn-free-other";
    auto shared_free = temp / "vorn-free-f8";
    auto current_free = free_agent_folder("f9");
    auto not_registered = repo.path() / ".worktrees" / "vorn" / "plain";
    // It bears the scratch folder's prefix but lies beside the repository, so a match on the name
    // alone would delete it.
    auto lookalike = repo.path().parent_path() / "vorn-free-lookalike";
    for (auto const& dir : {free_folder, other_free, not_registered, lookalike, shared_free, current_free})
        repo.write_in(dir, "keep.txt", "data\n");
    // Anybody may write to it: someone else may have made it, so it is not taken for ours.
    fs::permissions(shared_free, fs::perms::all, fs::perm_options::replace);
    // Nothing is committed on this branch, so deleting it loses nothing. The next one gets a
    // commit that no other branch holds, which is why its folder goes and its branch stays.
    auto fresh = inner_worktree(repo, ".worktrees/vorn/elephant", "vorn/fresh");
    auto worked = inner_worktree(repo, ".worktrees/vorn/buffalo", "vorn/worked");
    repo.write_in(worked, "work.txt", "work\n");
    repo.commit_all_in(worked, "Agent work");
    auto squashed = inner_worktree(repo, ".worktrees/vorn/giraffe", "vorn/squashed");
    repo.write_in(squashed, "more.txt", "more\n");
    repo.commit_all_in(squashed, "Merged by squash");
    auto legacy = inner_worktree(repo, ".worktrees/vorn-legacy", "vorn/legacy");
    // The folder around the workspace is a repository too. Three folders up from the legacy
    // worktree is that outer repository, which knows nothing of the worktree: git must run in the
    // workspace itself.
    repo.git_in(repo.path().parent_path(), {"init", "--quiet"});
    auto gone = inner_worktree(repo, ".worktrees/vorn/rhino", "vorn/gone");
    // The folder is deleted behind git's back, which leaves the worktree registered and its branch
    // in place; the removal must still clear the branch.
    fs::remove_all(gone);
    // This branch sits on the current HEAD, so deleting it would lose no commit. It must survive
    // because the agent's folder is not one of Vorn's.
    repo.git({"branch", "feature"});

    // The four lists after the agent say what must exist and what must be gone afterwards. A list
    // left out of a row is empty and checks nothing.
    struct Case {
        char const* what;
        StoppedAgent agent;
        std::vector<fs::path> kept;
        std::vector<fs::path> deleted;
        std::vector<std::string> branches_kept;
        std::vector<std::string> branches_deleted;
    };
    // The cases share one repository, but each names its own folder and branch, so an earlier
    // deletion does not decide a later result.
    std::vector<Case> cases {
        {"free agent's own folder", stopped("f1", free_folder, std::nullopt, std::nullopt), {}, {free_folder}},
        {"a scratch folder of another id", stopped("f2", other_free, std::nullopt, std::nullopt), {other_free}, {}},
        {"its own scratch folder, writable by others", stopped("f8", shared_free, std::nullopt, std::nullopt),
            {shared_free / "keep.txt"}, {}},
        {"its own scratch folder in the per-user folder", stopped("f9", current_free, std::nullopt, std::nullopt), {},
            {current_free}},
        {"conflict agent working in the workspace",
            stopped("c1", repo.path(), repo.path(), "main"), {repo.path() / "README.md", repo.path() / ".git"}, {},
            {"main"}},
        {"workspace agent whose path merely contains vorn-free-",
            stopped("w1", lookalike, repo.path(), "feature"), {lookalike / "keep.txt"}, {}, {"feature"}},
        {"folder under .worktrees that git does not know", stopped("w2", not_registered, repo.path(), std::nullopt),
            {not_registered / "keep.txt"}, {}},
        {"fresh worktree", stopped("w3", fresh, repo.path(), "vorn/fresh"), {}, {fresh}, {}, {"vorn/fresh"}},
        {"worktree with commits no branch holds", stopped("w4", worked, repo.path(), "vorn/worked"), {}, {worked},
            {"vorn/worked"}},
        // Marked merged, but no merge is recorded that shows the branch's tip in the result: kept.
        {"merged with no recorded merge to verify", stopped("w5", squashed, repo.path(), "vorn/squashed", GitStatus::Merged),
            {}, {squashed}, {"vorn/squashed"}, {}},
        {"legacy worktree", stopped("w6", legacy, repo.path(), "vorn/legacy"), {}, {legacy}, {}, {"vorn/legacy"}},
        {"worktree deleted by hand", stopped("w7", gone, repo.path(), "vorn/gone"), {}, {}, {}, {"vorn/gone"}},
    };
    RepoLocks locks;
    for (auto const& c : cases) {
        // What stays on purpose (not Vorn's, or commits that would be lost) is no failure.
        auto removed = remove_agent_files(locks, c.agent);
        EXPECT_TRUE(removed.has_value()) << c.what << ": " << (removed ? "" : removed.error().shown());
        for (auto const& path : c.kept)
            EXPECT_TRUE(fs::exists(path)) << c.what << ": " << path;
        for (auto const& path : c.deleted)
            EXPECT_FALSE(fs::exists(path)) << c.what << ": " << path;
        for (auto const& branch : c.branches_kept)
            EXPECT_TRUE(has_branch(repo, branch)) << c.what << ": " << branch;
        for (auto const& branch : c.branches_deleted)
            EXPECT_FALSE(has_branch(repo, branch)) << c.what << ": " << branch;
    }
}

// An agent of the conflict-resolving kind works right in the workspace; removing it through the
// command must leave the user's checkout whole.
TEST(RemoveAgent, AConflictStyleAgentInTheWorkspaceDeletesNothing)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto agent = create_agent(AgentType::ClaudeCode, "Resolver");
    // The worktree path is the workspace itself and the branch is the user's main: a removal that
    // trusted these two fields would delete the checkout.
    agent->set_worktree_path(repo.path());
    agent->set_worktree_branch("main");
    ASSERT_TRUE(agent->spawn(repo.path(), "", lifecycle.app.host, lifecycle.app.state->exit_channel));
    // The id and info are read before the agent is moved into the list, since the local pointer is
    // empty after that.
    auto id = agent->id();
    auto info = agent->info();
    list_spawned_agent(*lifecycle.app.state, lifecycle.app.host, std::move(agent), info);

    lifecycle.ok("remove_agent", {{"agentId", id}});
    EXPECT_TRUE(fs::exists(repo.path() / "README.md"));
    EXPECT_TRUE(fs::exists(repo.path() / ".git"));
    EXPECT_TRUE(has_branch(repo, "main"));
    // Empty output means no tracked file was changed or deleted and no untracked file was left
    // behind.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(RemoveAgent, RemovesTheWorktreeAndItsBranchThroughTheDispatcher)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
    std::string id = info["id"];
    fs::path worktree = info["worktree_path"].get<std::string>();
    lifecycle.ok("remove_agent", {{"agentId", id}});
    EXPECT_FALSE(fs::exists(worktree));
    EXPECT_FALSE(has_branch(repo, "vorn/" + id));
    // Git keeps its own record of worktrees, so a missing folder does not yet prove that the
    // registration went too.
    EXPECT_EQ(repo.git({"worktree", "list"}).find(worktree.string()), std::string::npos);
    EXPECT_EQ(lifecycle.app.host.tooltips().back(), "Vorn (idle)");
    // The first removal took the id off the list, so a second one is an error and not a silent
    // success.
    EXPECT_EQ(lifecycle.fails("remove_agent", {{"agentId", id}}), "Agent " + id + " not found");
}

TEST(RemoveAgent, ARepositoryPathHoldingALineBreakIsRemovedAsAnyOther)
{
    LifecycleFixture lifecycle;
    // This repository just lends its git helpers; the agents work in the folders made below.
    TestRepo helper;
    test::TempDir root;
    // In git's porcelain worktree list a blank line ends a record and "worktree" opens the next.
    // The second name holds both, so a reader that splits at line breaks would see a worktree that
    // does not exist.
    for (std::string name : {"line\nbreak", "two\n\nbreaks\nworktree x"}) {
        auto workspace = root.path() / name;
        fs::create_directories(workspace);
        helper.git_in(workspace, {"init", "--quiet", "-b", "main"});
        helper.write_in(workspace, "README.md", "hello\n");
        helper.commit_all_in(workspace, "Initial commit");

        auto info = lifecycle.ok("spawn_agent", {{"workspace", workspace.string()}, {"instruction", ""}, {"name", "n"}});
        std::string id = info["id"];
        fs::path worktree = info["worktree_path"].get<std::string>();
        ASSERT_TRUE(fs::exists(worktree)) << name;
        lifecycle.ok("remove_agent", {{"agentId", id}});
        EXPECT_FALSE(fs::exists(worktree)) << name;
        std::string branch = info["worktree_branch"];
        // Asked in the workspace itself, because has_branch would look in the helper's own
        // repository.
        EXPECT_NE(helper.try_git(workspace, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).exit_code, 0) << name;
        EXPECT_TRUE(fs::exists(workspace / "README.md")) << name;
    }
}

// An agent that moved its worktree's HEAD off its branch: commits that only the detached HEAD
// holds get a branch named after the agent, which the answer names; commits some branch holds
// need none. Every commit made stays reachable.
TEST(RemoveAgent, CommitsOnlyADetachedHeadHoldsKeepABranchTheAnswerNames)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    struct Case {
        char const* what;
        std::vector<std::vector<std::string>> moves; // git runs in the agent's worktree, in order
        bool commit_after = true;                    // then a commit there
        bool name_taken = false;                     // vorn/<id>-detached exists already
        std::optional<std::string> kept;             // the kept branch, <id> standing for the agent's id
    };
    // In the second row the first name is taken by a branch that lacks the new commit, so the
    // suffix -2 is needed. In the third the HEAD rests on a commit of main, and in the fourth
    // other-<id> holds the commit, so neither gets an extra branch.
    std::vector<Case> cases {
        {"detached, then a commit", {{"switch", "--detach"}}, true, false, "vorn/<id>-detached"},
        {"detached, then a commit, the name taken", {{"switch", "--detach"}}, true, true, "vorn/<id>-detached-2"},
        {"detached on a commit main holds", {{"switch", "--detach", "main"}}, false, false, std::nullopt},
        {"switched to a branch of its own", {{"switch", "-c", "other-<id>"}}, true, false, std::nullopt},
    };
    for (auto const& c : cases) {
        auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
        std::string id = info["id"];
        auto with_id = [&](std::string text) {
            // Replaces the first "<id>", which is 4 characters long; text without one comes back
            // unchanged.
            if (auto at = text.find("<id>"); at != std::string::npos)
                text.replace(at, 4, id);
            return text;
        };
        fs::path worktree = info["worktree_path"].get<std::string>();
        // Copied, because the ids are filled in place while the cases stay constant.
        for (auto move : c.moves) {
            for (auto& argument : move)
                argument = with_id(argument);
            repo.git_in(worktree, move);
        }
        if (c.commit_after) {
            repo.write_in(worktree, "work-" + id + ".txt", "work\n");
            repo.commit_all_in(worktree, "Work of " + id);
        }
        // Made at main, so it does not contain the commit made in the worktree and cannot serve to
        // keep it.
        if (c.name_taken)
            repo.git({"branch", "vorn/" + id + "-detached", "main"});
        // Read before the removal, after which there is no worktree left to ask.
        auto commit = repo.git_in(worktree, {"rev-parse", "HEAD"});

        auto answer = lifecycle.ok("remove_agent", {{"agentId", id}});
        EXPECT_FALSE(fs::exists(worktree)) << c.what;
        // Lists the branches from which the commit can be reached; an empty list would mean that
        // the removal lost it.
        auto holders = repo.git({"for-each-ref", "--contains", commit, "--format=%(refname:short)", "refs/heads"});
        EXPECT_FALSE(holders.empty()) << c.what << ": the commit is reachable from no branch";
        if (c.kept) {
            // The extra parentheses keep the macro from splitting the braced value at its comma.
            EXPECT_EQ(answer, (Json {{"kept_branch", with_id(*c.kept)}})) << c.what;
            EXPECT_EQ(repo.git({"rev-parse", with_id(*c.kept)}), commit) << c.what;
        } else {
            EXPECT_EQ(answer, Json(nullptr)) << c.what;
            EXPECT_FALSE(has_branch(repo, "vorn/" + id + "-detached")) << c.what;
        }
    }
}

TEST(RemoveAgent, ARemovalThatCouldNotDeleteTheWorktreeSaysSo)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}});
    std::string id = info["id"];
    fs::path worktree = info["worktree_path"].get<std::string>();
    // git refuses to remove a locked worktree without a second --force.
    repo.git({"worktree", "lock", worktree.string()});
    auto text = lifecycle.fails("remove_agent", {{"agentId", id}});
    // The answer carries git's own reason after a fixed prefix, so the user can see why the folder
    // is still there.
    EXPECT_TRUE(text.starts_with("Failed to spawn agent process: git worktree remove failed: ")) << text;
    EXPECT_TRUE(fs::exists(worktree));
    EXPECT_TRUE(lifecycle.listed_ids().empty()) << "the agent is stopped and off the list all the same";
}

TEST(RemoveAgent, TwentyRemovalsAtOnceLeaveNoWorktreeRegistrationOrBranch)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    std::vector<std::string> ids;
    // The agents are started one after another; it is the removals that run at the same time.
    for (int i = 0; i < 20; ++i)
        ids.push_back(lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "n"}})["id"]);
    // Packed, as after a clone or a gc: each branch deletion then rewrites the one packed-refs file.
    repo.git({"pack-refs", "--all"});
    std::vector<std::future<std::string>> removals;
    // Each task has its own copy of the id but shares the fixture, which outlives the tasks
    // because the futures are destroyed first.
    for (auto const& id : ids)
        removals.push_back(std::async(std::launch::async, [&lifecycle, id] {
            // Uses call and not ok, so that a failure travels back as text and is compared on the
            // test's own thread; an empty string stands for success.
            auto answer = lifecycle.app.call("remove_agent", {{"agentId", id}});
            return answer.ok ? std::string() : dump_json(answer.value);
        }));
    for (auto& removal : removals)
        EXPECT_EQ(removal.get(), "");
    // The main working tree is still listed, so the search is for the folder that holds the
    // agents' worktrees.
    EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find(".worktrees"), std::string::npos);
    EXPECT_EQ(repo.git({"branch", "--list", "vorn/*"}), "");
    // The parent folder itself stays; it is what it held that must be gone.
    EXPECT_TRUE(fs::is_empty(repo.path() / ".worktrees" / "vorn"));
    EXPECT_TRUE(lifecycle.listed_ids().empty());
}

// Stopping an agent takes a moment; an agent spawned under the same id meanwhile stays on the page.
TEST(StopAgent, AnIdSpawnedAgainWhileItsOldProgramStopsStaysOnThePage)
{
    LifecycleFixture lifecycle;
    // Optional so that the mode can be dropped halfway: the old program is started with it, the
    // new one without.
    std::optional<test::EnvVar> mode;
    mode.emplace("FAKE_AGENT_MODE", "ignore-hangup");
    lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "old"}, {"agentId", "same-id"}});
    // Stopping before the program has begun to ignore the hang-up could end it at once, and the
    // gap this test needs would never open.
    ASSERT_TRUE(lifecycle.wait_for_output("same-id", "IGNORING"));
    mode.reset();

    // Runs on another thread, since the command does not answer until the old program has been
    // dealt with.
    auto stop = std::async(std::launch::async, [&] { return lifecycle.ok("stop_agent", {{"agentId", "same-id"}}); });
    // The id leaves the list while the stop is still under way. The second start must fall in that
    // gap, so the test waits for the list and not for the answer.
    while (!lifecycle.listed_ids().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lifecycle.ok("spawn_agent", {{"instruction", ""}, {"name", "new"}, {"agentId", "same-id"}});
    // Waits for the old stop to finish, so that whatever it announces late is among the events
    // read below.
    stop.get();

    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {"same-id"});
    auto events = lifecycle.app.host.events();
    // Searching from the back finds the latest start, that of the new agent. The loop below walks
    // from the newest event back to it, which covers just what came after.
    auto spawned = std::find_if(events.rbegin(), events.rend(), [](auto const& e) { return e.name == "agent-spawned"; });
    ASSERT_NE(spawned, events.rend());
    EXPECT_EQ(spawned->payload["name"], "new");
    for (auto it = events.rbegin(); it != spawned; ++it) {
        EXPECT_NE(it->name, "agent-removed") << "the new agent was taken off the page";
        EXPECT_NE(it->name, "agent-state-changed") << "the old program's end was told of the new agent";
    }
}

// An entry of the process table with no program behind it: kill merely sets a flag, and the agent
// id is whatever the test gives, or none for a shell.
class FakeRun : public ProcessEntry {
public:
    explicit FakeRun(std::optional<std::string> agent)
        : m_agent(std::move(agent)) {}
    void kill() override { killed = true; }
    std::optional<std::string> agent_id() const override { return m_agent; }
    // Atomic, as the kill may come from another thread than the one that reads the flag.
    std::atomic<bool> killed {false};

private:
    std::optional<std::string> m_agent;
};

TEST(StopAgent, StopsTheAgentsRunsAndLeavesOthersAndShells)
{
    LifecycleFixture lifecycle;
    auto info = lifecycle.spawn_free();
    std::string id = info["id"];
    auto mine_one = std::make_shared<FakeRun>(id);
    auto mine_two = std::make_shared<FakeRun>(id);
    // The id with an "x" added begins with the agent's id, so a comparison by prefix would wrongly
    // stop this run.
    auto other = std::make_shared<FakeRun>(id + "x");
    auto shell = std::make_shared<FakeRun>(std::nullopt);
    {
        // The lock ends with this scope, because stop_agent needs the same table to take the runs
        // out.
        auto table = lifecycle.app.state->process_table.lock();
        (*table)["r1"] = mine_one;
        (*table)["r2"] = mine_two;
        (*table)["r3"] = other;
        (*table)["s1"] = shell;
    }
    lifecycle.ok("stop_agent", {{"agentId", id}});
    EXPECT_TRUE(mine_one->killed && mine_two->killed);
    EXPECT_FALSE(other->killed || shell->killed);
    auto table = lifecycle.app.state->process_table.lock();
    // Four entries less the two of the stopped agent: its runs are taken out of the table, not
    // merely killed.
    EXPECT_EQ(table->size(), 2u);
    EXPECT_TRUE(table->contains("r3") && table->contains("s1"));
}

// A program that never reads its input lets its terminal fill up. Writes then wait, but never
// while holding the agent list, so stopping the agent still goes through and frees the writers.
TEST(StopAgent, AFloodOfInputToAProgramThatDoesNotReadDoesNotBlockStop)
{
    LifecycleFixture lifecycle;
    test::EnvVar mode("FAKE_AGENT_MODE", "raw-ticker");
    auto info = lifecycle.spawn_free();
    std::string id = info["id"];
    // Seeing output first proves that the program is up, so the writes go to a live terminal.
    ASSERT_TRUE(lifecycle.wait_for_output(id, "tick 1"));

    std::mutex mutex;
    std::condition_variable changed;
    int answered = 0;
    constexpr int writes = 200;
    // 200 writes of 4096 bytes make 819,200 bytes, far more than a Linux terminal holds for a
    // program that does not read.
    std::string chunk(4096, 'x');
    for (int i = 0; i < writes; ++i)
        lifecycle.app.dispatcher->dispatch("write_pty", {{"agentId", id}, {"data", chunk}}, [&](bool, Json) {
            // Answers may arrive on other threads, so the counter is changed under the mutex.
            // Whether a write succeeded is not looked at: each one has to be answered, even if
            // with an error.
            std::lock_guard lock(mutex);
            ++answered;
            changed.notify_all();
        });
    // Other agents' commands are not held up meanwhile.
    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {id});
    // Sent without waiting for the writes, so it has to get through while some may still be stuck.
    lifecycle.ok("stop_agent", {{"agentId", id}});
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so answers that came in during the stop are counted
    // too.
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return answered == writes; }))
        << answered << " of " << writes << " writes answered";
}

}
}

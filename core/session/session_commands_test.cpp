/*
 * Runs the session commands through a LifecycleFixture and checks both their replies and the
 * session file they leave on disk. Most tests follow the same path: spawn agents, persist them,
 * stop them, restore, then spawn again with `resume` set, so that what the saved record
 * contributes shows in the reply. The order matters, because a stopped agent is missing from later
 * saves. Merge, removal and orphan clean-up are run as well, since each depends on what the
 * session holds. The helpers read the file back and build resume arguments from an earlier spawn
 * reply.
 */
#include "agent/agent_adapter.h"
#include "base/file_io.h"
#include "lifecycle/agent_registry.h"
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::LifecycleFixture;
using test::TestRepo;

fs::path session_file(LifecycleFixture& lifecycle) { return lifecycle.app.state->session_manager.session_file(); }

// A missing or unparsable file gives a null Json instead of an error. Looking up "agents" in it
// then yields an empty value, so a size check fails in the test rather than throwing.
Json saved(LifecycleFixture& lifecycle)
{
    return parse_json(read_file(session_file(lifecycle)).value_or("")).value_or(Json());
}

// The record is named after the agent's pid, so `agent` must be an entry that carries one, as
// those of get_session_state do; a null pid would throw here.
void write_claude_record(LifecycleFixture& lifecycle, Json const& agent, std::string const& text)
{
    auto path = lifecycle.app.home.home() / ".claude" / "sessions" / (std::to_string(agent["pid"].get<uint32_t>()) + ".json");
    // ASSERT_TRUE leaves only this helper when it fails; the calling test carries on.
    ASSERT_TRUE(write_file_atomic(path, text));
}

// Covers what a save takes from each source: the agent list, the texts the page sends, the Claude
// record found by pid, and the chains.
TEST(SessionCommands, PersistSavesEveryListedAgentWithThePagesTextsAndEveryChain)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto first = lifecycle.spawn_free("First");
    auto second = lifecycle.spawn_free("Second");
    std::string first_id = first["id"], second_id = second["id"];
    lifecycle.ok("define_chain", {{"predecessorId", first_id}, {"successorWorkspace", repo.dir()}, {"successorInstruction", "next"}, {"successorName", "Next"}});
    auto listed = lifecycle.ok("get_session_state");
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(listed["agents"].size(), 2u);
    write_claude_record(lifecycle, listed["agents"][0], R"({"sessionId":"s-123","cwd":"/x"})");
    // A `sessionId` that is not a string must count as none: this agent is saved with a null
    // session_id, while the first one gets "s-123".
    write_claude_record(lifecycle, listed["agents"][1], R"({"sessionId":42})");

    // Each agent gets only one of the two texts, so both defaults are covered too. The
    // "not-listed" entries name no agent and must leave no trace.
    EXPECT_TRUE(lifecycle.ok("persist_session",
                             {{"titles", {{first_id, "Parser fix"}, {"not-listed", "ghost"}}},
                                 {"buffers", {{second_id, {"a\x1b[0m", "b"}}, {"not-listed", {"ghost"}}}}})
                    .is_null());
    auto file = saved(lifecycle);
    ASSERT_EQ(file["agents"].size(), 2u);
    EXPECT_EQ(file["agents"][0]["info"]["id"], first_id);
    EXPECT_EQ(file["agents"][0]["title"], "Parser fix");
    EXPECT_EQ(file["agents"][0]["session_id"], "s-123");
    EXPECT_EQ(file["agents"][0]["terminal_buffer"], Json::array());
    EXPECT_EQ(file["agents"][1]["info"]["id"], second_id);
    EXPECT_TRUE(file["agents"][1]["title"].is_null());
    EXPECT_TRUE(file["agents"][1]["session_id"].is_null());
    // Two plain strings in braces make a Json array, not an object, so this compares a list of
    // lines. The escape byte has to survive the trip through the file.
    EXPECT_EQ(file["agents"][1]["terminal_buffer"], Json({"a\x1b[0m", "b"}));
    EXPECT_TRUE(file["agents"][1]["pid"].is_number_unsigned());
    // Searches the raw text, so a leftover under any key would be caught.
    EXPECT_EQ(read_file(session_file(lifecycle)).value().find("ghost"), std::string::npos);
    ASSERT_EQ(file["chains"].size(), 1u);
    EXPECT_EQ(file["chains"][0]["predecessor_id"], first_id);

    // Absent texts: titles null, terminal contents empty.
    lifecycle.ok("persist_session", {{"titles", nullptr}});
    // The title and lines of the first save are gone: for a listed agent each save takes only what
    // that call sends, with no merging into the earlier file.
    file = saved(lifecycle);
    EXPECT_TRUE(file["agents"][0]["title"].is_null());
    EXPECT_EQ(file["agents"][1]["terminal_buffer"], Json::array());

    // `rfind(..., 0) == 0` is a prefix test, so the parser's wording after the command name is
    // left open.
    EXPECT_EQ(lifecycle.fails("persist_session", {{"titles", {{first_id, 5}}}}).rfind("invalid args `titles` for command `persist_session`", 0), 0u);
}

TEST(SessionCommands, StateAndRestoreChangeNothingAndClearDeletes)
{
    LifecycleFixture lifecycle;
    EXPECT_EQ(lifecycle.fails("restore_session"), "Session data is stale: No session file found");
    // Clearing succeeds even when there is no file to delete.
    EXPECT_TRUE(lifecycle.ok("clear_session").is_null());

    auto agent = lifecycle.spawn_free("Only");
    auto state = lifecycle.ok("get_session_state");
    // Asking for the state builds the same kind of data as a save but must not write it.
    EXPECT_FALSE(fs::exists(session_file(lifecycle)));
    ASSERT_EQ(state["agents"].size(), 1u);
    EXPECT_EQ(state["agents"][0]["info"]["id"], agent["id"]);
    EXPECT_TRUE(state["agents"][0]["title"].is_null());
    EXPECT_EQ(state["agents"][0]["terminal_buffer"], Json::array());
    EXPECT_TRUE(state["saved_at"].get<std::string>().ends_with("+00:00"));

    lifecycle.ok("persist_session", {{"titles", {{agent["id"], "t"}}}});
    auto restored = lifecycle.ok("restore_session");
    EXPECT_EQ(restored["agents"][0]["title"], "t");
    // Restoring twice gives equal replies, `saved_at` included, so a restore neither uses up the
    // file nor rewrites it with a new time.
    EXPECT_EQ(lifecycle.ok("restore_session"), restored);
    // Restoring only hands back data. The list still holds just the agent spawned above, not a
    // second copy from the file.
    EXPECT_EQ(lifecycle.listed_ids(), std::vector<std::string> {agent["id"]});
    EXPECT_TRUE(lifecycle.ok("get_chains").empty());

    EXPECT_TRUE(lifecycle.ok("clear_session").is_null());
    EXPECT_FALSE(fs::exists(session_file(lifecycle)));
    EXPECT_EQ(lifecycle.fails("restore_session"), "Session data is stale: No session file found");
}

// A resumed agent takes up the git state its saved record holds, whatever branch the workspace is
// on at the time.
TEST(SessionCommands, AResumedAgentGetsBackItsRecordedGitState)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"}});
    std::string id = info["id"];
    std::string worktree = info["worktree_path"];
    {
        // The inner block drops the lock before persist_session runs, as that command needs the
        // agent list too. The git state is set by hand, so no real merge is required.
        auto list = lifecycle.app.state->agent_list.lock();
        auto agent = find_agent(*list, id);
        agent->set_git_status(GitStatus::Merged);
        agent->set_commit_hash("abc1234");
        agent->set_pr_url("https://example.invalid/pr/1");
        agent->set_pre_merge_hash("def5678");
        agent->set_merge_timestamp(1772356560);
    }
    // Saved before the stop, while the agent is still listed; otherwise the record would not hold
    // its git state.
    lifecycle.ok("persist_session");
    lifecycle.ok("stop_agent", {{"agentId", id}});
    // With the workspace now on "elsewhere", a source branch of "main" can only have come from the
    // saved record. The second resume below, made without a record, reports "elsewhere".
    repo.git({"checkout", "-q", "-b", "elsewhere"});

    // The page restores first, then resumes each saved agent.
    auto restored = lifecycle.ok("restore_session");
    auto resumed = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"}, {"resume", true}, {"agentId", id}, {"worktreePath", worktree}});
    EXPECT_EQ(resumed["worktree_path"], worktree);
    EXPECT_EQ(resumed["source_branch"], "main");
    EXPECT_EQ(resumed["git_status"], "Merged");
    EXPECT_EQ(resumed["commit_hash"], "abc1234");
    EXPECT_EQ(resumed["pr_url"], "https://example.invalid/pr/1");
    EXPECT_EQ(resumed["pre_merge_hash"], "def5678");
    EXPECT_EQ(resumed["merge_timestamp"], 1772356560);

    // An agent the file does not hold starts as a new one would.
    lifecycle.ok("clear_session");
    // The resumed agent is running again under this id, so it is stopped before the same id is
    // spawned once more.
    lifecycle.ok("stop_agent", {{"agentId", id}});
    auto fresh = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"}, {"resume", true}, {"agentId", id}, {"worktreePath", worktree}});
    EXPECT_EQ(fresh["source_branch"], "elsewhere");
    EXPECT_EQ(fresh["git_status"], "None");
    EXPECT_TRUE(fresh["commit_hash"].is_null());
}

// The commit a merge made is saved with the session, so the undo of that merge still works after a
// restart within its window.
TEST(SessionCommands, AMergeCanBeUndoneAfterARestartWithinItsWindow)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"}});
    std::string id = info["id"];
    std::string worktree = info["worktree_path"];
    // HEAD of the main checkout before the merge, which the undo must bring back exactly.
    auto before = repo.git({"rev-parse", "HEAD"});
    repo.write_in(worktree, "feature.txt", "feature\n");
    repo.commit_all_in(worktree, "agent work");
    ASSERT_EQ(lifecycle.ok("merge_agent", {{"agentId", id}})["success"], true);
    auto merged = repo.git({"rev-parse", "HEAD"});
    lifecycle.ok("persist_session");
    EXPECT_EQ(saved(lifecycle)["agents"][0]["merged_commit"], merged);
    // The commit is stored beside `info` in the record, not inside it, because `info` has the
    // shape sent to the page. The resume reply below is checked for the same reason.
    EXPECT_FALSE(saved(lifecycle)["agents"][0]["info"].contains("merged_commit"));
    // Stop, restore and resume play the part of a restart here; the fixture's app itself keeps
    // running.
    lifecycle.ok("stop_agent", {{"agentId", id}});

    lifecycle.ok("restore_session");
    auto resumed = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"}, {"resume", true}, {"agentId", id}, {"worktreePath", worktree}});
    EXPECT_FALSE(resumed.contains("merged_commit"));
    EXPECT_EQ(lifecycle.ok("undo_last_merge", {{"agentId", id}}), Json(nullptr));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), before);
}

// Builds the spawn arguments for resuming the agent an earlier reply describes. A null path is
// left out rather than sent as null. `info` is const, so both path keys must exist in it: a const
// lookup does not add a missing one.
Json resume_args(Json const& info)
{
    Json args {{"instruction", ""}, {"name", info["name"]}, {"resume", true}, {"agentId", info["id"]}};
    if (!info["workspace_path"].is_null())
        args["workspace"] = info["workspace_path"];
    if (!info["worktree_path"].is_null())
        args["worktreePath"] = info["worktree_path"];
    return args;
}

// Ids in file order, so tests can compare order as well as content. A missing or unreadable file
// also gives an empty list, so an empty result alone does not prove that a valid file exists.
std::vector<std::string> saved_ids(LifecycleFixture& lifecycle)
{
    std::vector<std::string> ids;
    auto file = saved(lifecycle);
    for (auto const& agent : file["agents"])
        ids.push_back(agent["info"]["id"]);
    return ids;
}

// A saved agent whose resume fails, for whatever reason, stays in the session file with what was
// saved of it, and the orphan clean-up spares its worktree and branch, until the user removes it.
TEST(SessionCommands, AnAgentWhoseResumeFailsIsKeptUntilRemoved)
{
    LifecycleFixture lifecycle;
    TestRepo repo(test::TestRepoOptions {.with_remote = true});
    auto kept = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "Kept"}});
    auto other = lifecycle.spawn_free("Other");
    std::string kept_id = kept["id"], other_id = other["id"];
    lifecycle.ok("persist_session", {{"titles", {{kept_id, "Parser fix"}}}, {"buffers", {{kept_id, {"screen"}}}}});
    lifecycle.ok("stop_agent", {{"agentId", kept_id}});
    lifecycle.ok("stop_agent", {{"agentId", other_id}});

    struct Failure {
        char const* what;
        std::function<Json()> resume; // the resume arguments, after setting up the failure
        std::string reason;
    };
    // Holds the PATH override while it is set. It is declared before `failures` because the
    // lambdas capture it by reference.
    std::optional<test::EnvVar> path;
    std::vector<Failure> const failures {
        {"program missing", [&] {
             path.emplace("PATH", "/usr/bin:/bin");
             return resume_args(kept);
         },
            "Agent binary not found: claude"},
        {"a saved path that is not Vorn's", [&] {
             path.reset();
             auto args = resume_args(kept);
             // The repository's own folder exists, but it is not a worktree made for an agent, so
             // the resume must be refused instead of running the agent there.
             args["worktreePath"] = repo.dir();
             return args;
         },
            "Invalid path: " + repo.dir()},
    };
    for (auto const& failure : failures) {
        // Each round begins as the page does, with a restore from the file the previous round
        // saved. The second round therefore also shows that a kept record survives being saved and
        // loaded again.
        lifecycle.ok("restore_session");
        auto args = failure.resume();
        EXPECT_TRUE(lifecycle.fails("spawn_agent", args).starts_with(failure.reason)) << failure.what;
        // The override must end before "Other" is resumed, which needs the agent program to be
        // found.
        path.reset();
        lifecycle.ok("spawn_agent", resume_args(other));
        // Saves list the failed agent as it was saved, whatever the page sends.
        lifecycle.ok("persist_session", {{"titles", Json::object()}, {"buffers", Json::object()}});
        // Listed agents come first and failed resumes after them, so "Kept" moves from first place
        // to second.
        EXPECT_EQ(saved_ids(lifecycle), (std::vector<std::string> {other_id, kept_id})) << failure.what;
        // Index 1 is the failed agent. The save above sent no texts at all, so its title and
        // screen can only come from the earlier record.
        auto entry = saved(lifecycle)["agents"][1];
        EXPECT_EQ(entry["title"], "Parser fix") << failure.what;
        EXPECT_EQ(entry["terminal_buffer"], Json::array({"screen"})) << failure.what;
        // Its worktree (nothing in it but Vorn's own file) and its branch are spared.
        lifecycle.ok("cleanup_orphan_worktrees", {{"workspacePaths", {repo.dir()}}, {"activeAgentIds", Json::array()}});
        EXPECT_TRUE(fs::exists(kept["worktree_path"].get<std::string>())) << failure.what;
        // `git branch --list` prints nothing for an unknown branch, so non-empty output means the
        // branch is still there.
        EXPECT_EQ(repo.git({"branch", "--list", kept["worktree_branch"].get<std::string>()}).empty(), false) << failure.what;
        // Frees the id so the next round can resume "Other" again.
        lifecycle.ok("stop_agent", {{"agentId", other_id}});
    }

    // A retry that works lists it again; removing it then is ordinary removal.
    lifecycle.ok("spawn_agent", resume_args(kept));
    EXPECT_TRUE(lifecycle.app.state->session_manager.failed_resumes().empty());
    lifecycle.ok("stop_agent", {{"agentId", kept_id}});

    // Removing a failed one drops it from the session and deletes its worktree as removal does.
    path.emplace("PATH", "/usr/bin:/bin");
    // The last save in the loop still holds this agent, and failing once more puts it back among
    // the failed resumes, which is the state the removal below needs.
    lifecycle.fails("spawn_agent", resume_args(kept));
    path.reset();
    lifecycle.ok("remove_agent", {{"agentId", kept_id}});
    EXPECT_FALSE(fs::exists(kept["worktree_path"].get<std::string>()));
    lifecycle.ok("persist_session");
    EXPECT_EQ(saved_ids(lifecycle), std::vector<std::string> {});
    // A second removal finds the agent neither in the list nor among the failed resumes.
    EXPECT_EQ(lifecycle.fails("remove_agent", {{"agentId", kept_id}}), "Agent " + kept_id + " not found");
}

// A resumed agent whose worktree folder was deleted gets its own branch checked out again, with
// every commit, instead of failing on a new branch of the same name.
TEST(SessionCommands, AResumeWhoseWorktreeIsGoneChecksItsBranchOutAgain)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto info = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "Worker"}});
    std::string id = info["id"];
    fs::path worktree = info["worktree_path"].get<std::string>();
    repo.write_in(worktree, "work.txt", "work\n");
    auto commit = repo.commit_all_in(worktree, "Agent work");
    lifecycle.ok("persist_session");
    lifecycle.ok("stop_agent", {{"agentId", id}});

    struct Case {
        char const* what;
        std::function<void()> lose; // how the folder went
        // True when the resume can recreate the worktree at its old path, false when something
        // else occupies that path and another folder must be chosen.
        bool same_folder;
    };
    // The lambdas capture `worktree` by reference, so each case destroys the folder in use at that
    // moment, not the one from the first spawn.
    std::vector<Case> const cases {
        {"deleted by hand", [&] { fs::remove_all(worktree); }, true},
        {"deleted, and its name taken by a file", [&] {
             fs::remove_all(worktree);
             // The temporary stream closes at the end of the statement, so the file is complete on
             // disk before the resume looks at the path.
             std::ofstream(worktree) << "not a folder";
         },
            false},
    };
    for (auto const& c : cases) {
        c.lose();
        lifecycle.ok("restore_session");
        auto resumed = lifecycle.ok("spawn_agent", resume_args(info));
        fs::path folder = resumed["worktree_path"].get<std::string>();
        EXPECT_EQ(folder == worktree, c.same_folder) << c.what;
        EXPECT_EQ(resumed["worktree_branch"], "vorn/" + id) << c.what;
        EXPECT_EQ(resumed["name"], info["name"]) << c.what;
        EXPECT_EQ(repo.git_in(folder, {"rev-parse", "HEAD"}), commit) << c.what;
        // A detached checkout would print "HEAD" here; the branch name shows that new commits will
        // land on the agent's own branch.
        EXPECT_EQ(repo.git_in(folder, {"rev-parse", "--abbrev-ref", "HEAD"}), "vorn/" + id) << c.what;
        EXPECT_TRUE(fs::exists(folder / "work.txt")) << c.what;
        lifecycle.ok("stop_agent", {{"agentId", id}});
        lifecycle.ok("persist_session");
        // The next case starts from the folder and info this resume returned.
        worktree = folder;
        info = resumed;
    }
}

// Agents resumed side by side are listed, and so saved again, in their saved order.
TEST(SessionCommands, ResumedAgentsKeepTheirSavedOrder)
{
    LifecycleFixture lifecycle;
    std::vector<Json> agents;
    for (auto name : {"One", "Two", "Three"})
        agents.push_back(lifecycle.spawn_free(name));
    lifecycle.ok("persist_session");
    for (auto const& agent : agents)
        lifecycle.ok("stop_agent", {{"agentId", agent["id"]}});
    lifecycle.ok("restore_session");
    // An agent unknown to the file is started before any resume, so plain start order would put it
    // first.
    lifecycle.spawn_free("New");
    // Resumed as Three, One, Two, yet the list must read One, Two, Three, with "New" after them.
    for (size_t i : {2, 0, 1})
        lifecycle.ok("spawn_agent", resume_args(agents[i]));
    auto listed = lifecycle.listed_ids();
    // Fatal, because `begin() + 3` below needs at least three ids.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(listed.begin(), listed.begin() + 3)),
        (std::vector<std::string> {agents[0]["id"], agents[1]["id"], agents[2]["id"]}));
}

// While the session file cannot be read, it may name any worktree: the clean-up removes nothing.
TEST(SessionCommands, NoOrphanIsRemovedWhileTheSessionFileCannotBeRead)
{
    LifecycleFixture lifecycle;
    TestRepo repo(test::TestRepoOptions {.with_remote = true});
    // Stopped without ever being saved, so its worktree is a true orphan that clean-up would
    // normally delete.
    auto stopped = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "b"}});
    lifecycle.ok("stop_agent", {{"agentId", stopped["id"]}});
    ASSERT_TRUE(write_file_atomic(session_file(lifecycle), "{ damaged"));
    Json args {{"workspacePaths", {repo.dir()}}, {"activeAgentIds", Json::array()}};
    // The reply is the number of worktrees removed: 0 while the file is damaged, 1 after the save
    // below has replaced it.
    EXPECT_EQ(lifecycle.ok("cleanup_orphan_worktrees", args), 0);
    EXPECT_TRUE(fs::exists(stopped["worktree_path"].get<std::string>()));
    // Once a save has set it aside, clean-up works again.
    lifecycle.ok("persist_session");
    EXPECT_EQ(lifecycle.ok("cleanup_orphan_worktrees", args), 1);
    EXPECT_FALSE(fs::exists(stopped["worktree_path"].get<std::string>()));
}

}
}

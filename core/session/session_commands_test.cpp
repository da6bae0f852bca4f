#include "agent/agent_adapter.h"
#include "base/file_io.h"
#include "lifecycle/agent_registry.h"
#include "support/lifecycle_fixture.h"
#include "support/test_repo.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace fs = std::filesystem;
using test::LifecycleFixture;
using test::TestRepo;

fs::path session_file(LifecycleFixture& lifecycle) { return lifecycle.app.state->session_manager.session_file(); }

Json saved(LifecycleFixture& lifecycle)
{
    return parse_json(read_file(session_file(lifecycle)).value_or("")).value_or(Json());
}

void write_claude_record(LifecycleFixture& lifecycle, Json const& agent, std::string const& text)
{
    auto path = lifecycle.app.home.home() / ".claude" / "sessions" / (std::to_string(agent["pid"].get<uint32_t>()) + ".json");
    ASSERT_TRUE(write_file_atomic(path, text));
}

TEST(SessionCommands, PersistSavesEveryListedAgentWithThePagesTextsAndEveryChain)
{
    LifecycleFixture lifecycle;
    TestRepo repo;
    auto first = lifecycle.spawn_free("First");
    auto second = lifecycle.spawn_free("Second");
    std::string first_id = first["id"], second_id = second["id"];
    lifecycle.ok("define_chain", {{"predecessorId", first_id}, {"successorWorkspace", repo.dir()},
                                     {"successorInstruction", "next"}, {"successorName", "Next"}});
    auto listed = lifecycle.ok("get_session_state");
    ASSERT_EQ(listed["agents"].size(), 2u);
    write_claude_record(lifecycle, listed["agents"][0], R"({"sessionId":"s-123","cwd":"/x"})");
    write_claude_record(lifecycle, listed["agents"][1], R"({"sessionId":42})");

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
    EXPECT_EQ(file["agents"][1]["terminal_buffer"], Json({"a\x1b[0m", "b"}));
    EXPECT_TRUE(file["agents"][1]["pid"].is_number_unsigned());
    EXPECT_EQ(read_file(session_file(lifecycle)).value().find("ghost"), std::string::npos);
    ASSERT_EQ(file["chains"].size(), 1u);
    EXPECT_EQ(file["chains"][0]["predecessor_id"], first_id);

    // Absent texts: titles null, terminal contents empty.
    lifecycle.ok("persist_session", {{"titles", nullptr}});
    file = saved(lifecycle);
    EXPECT_TRUE(file["agents"][0]["title"].is_null());
    EXPECT_EQ(file["agents"][1]["terminal_buffer"], Json::array());

    EXPECT_EQ(lifecycle.fails("persist_session", {{"titles", {{first_id, 5}}}}).rfind("invalid args `titles` for command `persist_session`", 0), 0u);
}

TEST(SessionCommands, StateAndRestoreChangeNothingAndClearDeletes)
{
    LifecycleFixture lifecycle;
    EXPECT_EQ(lifecycle.fails("restore_session"), "Session data is stale: No session file found");
    EXPECT_TRUE(lifecycle.ok("clear_session").is_null());

    auto agent = lifecycle.spawn_free("Only");
    auto state = lifecycle.ok("get_session_state");
    EXPECT_FALSE(fs::exists(session_file(lifecycle)));
    ASSERT_EQ(state["agents"].size(), 1u);
    EXPECT_EQ(state["agents"][0]["info"]["id"], agent["id"]);
    EXPECT_TRUE(state["agents"][0]["title"].is_null());
    EXPECT_EQ(state["agents"][0]["terminal_buffer"], Json::array());
    EXPECT_TRUE(state["saved_at"].get<std::string>().ends_with("+00:00"));

    lifecycle.ok("persist_session", {{"titles", {{agent["id"], "t"}}}});
    auto restored = lifecycle.ok("restore_session");
    EXPECT_EQ(restored["agents"][0]["title"], "t");
    EXPECT_EQ(lifecycle.ok("restore_session"), restored);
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
        auto list = lifecycle.app.state->agent_list.lock();
        auto agent = find_agent(*list, id);
        agent->set_git_status(GitStatus::Merged);
        agent->set_commit_hash("abc1234");
        agent->set_pr_url("https://example.invalid/pr/1");
        agent->set_pre_merge_hash("def5678");
        agent->set_merge_timestamp(1772356560);
    }
    lifecycle.ok("persist_session");
    lifecycle.ok("stop_agent", {{"agentId", id}});
    repo.git({"checkout", "-q", "-b", "elsewhere"});

    // The page restores first, then resumes each saved agent.
    auto restored = lifecycle.ok("restore_session");
    auto resumed = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"},
                                                   {"resume", true}, {"agentId", id}, {"worktreePath", worktree}});
    EXPECT_EQ(resumed["worktree_path"], worktree);
    EXPECT_EQ(resumed["source_branch"], "main");
    EXPECT_EQ(resumed["git_status"], "Merged");
    EXPECT_EQ(resumed["commit_hash"], "abc1234");
    EXPECT_EQ(resumed["pr_url"], "https://example.invalid/pr/1");
    EXPECT_EQ(resumed["pre_merge_hash"], "def5678");
    EXPECT_EQ(resumed["merge_timestamp"], 1772356560);

    // An agent the file does not hold starts as a new one would.
    lifecycle.ok("clear_session");
    lifecycle.ok("stop_agent", {{"agentId", id}});
    auto fresh = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"},
                                                 {"resume", true}, {"agentId", id}, {"worktreePath", worktree}});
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
    auto before = repo.git({"rev-parse", "HEAD"});
    repo.write_in(worktree, "feature.txt", "feature\n");
    repo.commit_all_in(worktree, "agent work");
    ASSERT_EQ(lifecycle.ok("merge_agent", {{"agentId", id}})["success"], true);
    auto merged = repo.git({"rev-parse", "HEAD"});
    lifecycle.ok("persist_session");
    EXPECT_EQ(saved(lifecycle)["agents"][0]["merged_commit"], merged);
    EXPECT_FALSE(saved(lifecycle)["agents"][0]["info"].contains("merged_commit"));
    lifecycle.ok("stop_agent", {{"agentId", id}});

    lifecycle.ok("restore_session");
    auto resumed = lifecycle.ok("spawn_agent", {{"workspace", repo.dir()}, {"instruction", ""}, {"name", "A"},
                                                   {"resume", true}, {"agentId", id}, {"worktreePath", worktree}});
    EXPECT_FALSE(resumed.contains("merged_commit"));
    EXPECT_EQ(lifecycle.ok("undo_last_merge", {{"agentId", id}}), Json(nullptr));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), before);
}

}
}

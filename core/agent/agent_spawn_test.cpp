// Agents started through their adapters, with the fake claude and codex programs.

#include "agent/agent_exit.h"
#include "agent/claude_code_adapter.h"
#include "agent/codex_adapter.h"
#include "base/file_io.h"
#include "support/test_env.h"
#include "support/whole_file.h"

#include <gtest/gtest.h>
#include <thread>

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Joins the data of the agent-output events before searching, because output can arrive cut at any
// point and "got:hello" may be spread over two events. The search covers everything since the
// start, so a needle must be text that has not appeared before.
bool output_contains(test::RecordingHost& host, std::string const& needle)
{
    return host.wait_for(
        [&](std::vector<test::RecordedEvent> const& events) {
            std::string text;
            for (auto const& event : events)
                if (event.name == "agent-output")
                    text += event.payload["data"].get<std::string>();
            return text.find(needle) != std::string::npos;
        },
        30000);
}

// Polls until the fake program has written its record. A file that is missing or only half written
// does not parse and is tried again. After 30 seconds a null value comes back, so the caller's
// comparisons fail instead of the test hanging.
Json wait_for_record(std::filesystem::path const& path)
{
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto value = parse_json(read_file(path).value_or("")))
            return *value;
        std::this_thread::sleep_for(10ms);
    }
    return Json();
}

// The order of the members matters: record_path is derived from home, and record puts that path
// into the environment, so home must be built first. All of it is in place before a test body can
// spawn an agent.
class AgentSpawnTest : public ::testing::Test {
protected:
    test::IsolatedHome home;
    test::FakeBinOnPath fake_bin;
    test::RecordingHost host;
    test::TempDir workspace;
    std::shared_ptr<AgentExitChannel> exits = std::make_shared<AgentExitChannel>(agent_exit_channel_capacity);
    std::filesystem::path record_path = home.temp() / "record.json";
    test::EnvVar record {"FAKE_AGENT_RECORD", record_path.string()};
};

TEST_F(AgentSpawnTest, ClaudeCodeAgentRunsInItsWorktreeAndIsDrivenAndStopped)
{
    auto worktree = workspace.path() / ".worktrees" / "vorn" / "calm-river";
    std::filesystem::create_directories(worktree);
    ClaudeCodeAdapter agent("Calm river");
    agent.set_worktree_path(worktree);
    auto before = agent.started_at();
    ASSERT_TRUE(agent.spawn(workspace.path(), "Fix the login", host, exits).has_value());
    EXPECT_GE(agent.started_at(), before);
    EXPECT_EQ(agent.workspace_path(), workspace.path());
    EXPECT_TRUE(agent.pid().has_value());

    auto recorded = wait_for_record(record_path);
    EXPECT_EQ(recorded["program"], "claude");
    EXPECT_EQ(recorded["argv"], Json(agent.spawn_arguments("Fix the login")));
    // Seven base arguments, then -p, the instruction, --verbose, --append-system-prompt and its
    // text make 12. The comparison above shows only that the program got what the adapter built;
    // the count pins what it built.
    EXPECT_EQ(recorded["argv"].size(), 12u);
    EXPECT_EQ(recorded["cwd"], worktree.string());
    EXPECT_EQ(recorded["rows"], 24);
    EXPECT_EQ(recorded["cols"], 80);

    // Waits until the program is ready, so that no input is sent too early. Output alone does not
    // move the state, which is still init.
    ASSERT_TRUE(output_contains(host, "READY"));
    EXPECT_EQ(agent.state(), AgentState::init());
    ASSERT_TRUE(agent.send_message("hello").has_value());
    ASSERT_TRUE(output_contains(host, "got:hello"));
    ASSERT_TRUE(agent.resize(120, 40).has_value());
    ASSERT_TRUE(agent.write("size\r").has_value());
    // resize takes the columns first, while the program reports the rows first. write is given the
    // carriage return as part of its text; send_message needed none.
    ASSERT_TRUE(output_contains(host, "size:40x120"));
    // Git state recorded while the program runs is part of the record its end sends.
    agent.set_source_branch("trunk");
    agent.set_worktree_branch("vorn/calm-river");
    agent.set_git_status(GitStatus::PrCreated);
    agent.set_commit_hash("abc1234");
    agent.set_pr_url("https://forge.test/pr/7");
    agent.set_pre_merge_hash("def5678");
    agent.set_merge_timestamp(1700000000);

    ASSERT_TRUE(agent.stop().has_value());
    EXPECT_EQ(agent.state(), AgentState::idle());
    auto info = agent.info();
    EXPECT_EQ(info.state, AgentState::idle());
    EXPECT_EQ(info.worktree_path, worktree);
    auto states = host.events_named("agent-state-changed");
    // Read without waiting: the one state event must already be out when stop returns.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].payload["id"], agent.id());
    EXPECT_EQ(states[0].payload["worktree_path"], worktree.string());
    // The end record carries no git members: the session cannot know them, and empty ones would
    // wipe what the page knows.
    for (char const* key : {"source_branch", "worktree_branch", "git_status", "commit_hash", "pr_url",
             "pre_merge_hash", "merge_timestamp"})
        EXPECT_FALSE(states[0].payload.contains(key)) << key;
    EXPECT_EQ(states[0].payload["state"], Json({{"type", "Idle"}}));
    // The notice follows the state event on the session's thread.
    std::optional<AgentExitNotice> notice;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(notice = exits->try_receive()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->agent_id, agent.id());
    // An agent stopped on request does not count as a success, though its state is idle and not an
    // error.
    EXPECT_FALSE(notice->success);
}

TEST_F(AgentSpawnTest, FreeCodexAgentStartsInTheHomeFolderAndReportsSkills)
{
    std::filesystem::create_directories(home.home() / ".codex/skills/review");
    ASSERT_TRUE(write_file_atomic(home.home() / ".codex/skills/review/SKILL.md", "x").has_value());
    test::EnvVar mode("FAKE_AGENT_MODE", "print");
    // The escape codes make the words around the skill name bold, so the name has to be recognized
    // within styled terminal output; the event then gives it without the slash.
    test::EnvVar print("FAKE_AGENT_PRINT", "\x1b[1mRunning /review\x1b[0m now\r\n");
    CodexAdapter agent("Free Agent");
    agent.set_web_search(true);
    ASSERT_TRUE(agent.spawn(std::nullopt, "", host, nullptr).has_value());
    auto recorded = wait_for_record(record_path);
    EXPECT_EQ(recorded["program"], "codex");
    EXPECT_EQ(recorded["argv"], Json({"--full-auto", "--no-alt-screen", "--search"}));
    EXPECT_EQ(recorded["cwd"], home.home().string());
    ASSERT_TRUE(host.wait_for_event("agent-event", 30000));
    auto event = host.events_named("agent-event").front().payload;
    EXPECT_EQ(event, Json({{"agent_id", agent.id()}, {"event", {{"type", "SkillInvoked"}, {"skill", "review"}}}}));
    // The program ends by itself on this message. Waiting for the state event before sending the
    // late one makes sure that the input channel is already closed.
    ASSERT_TRUE(agent.send_message("exit").has_value());
    ASSERT_TRUE(host.wait_for_event("agent-state-changed", 30000));
    EXPECT_EQ(agent.state(), AgentState::idle());
    EXPECT_EQ(agent.send_message("late").error().shown(), "Pipe broken to agent process: channel closed");
}

TEST_F(AgentSpawnTest, MissingProgramFailsAndKeepsTheNewWorkspaceAndStart)
{
    // Replaces the whole search path, so the fake claude of the fixture can no longer be found.
    // The failed spawn has still taken over the workspace, but there is no pid.
    test::EnvVar path("PATH", "/usr/bin:/bin");
    ClaudeCodeAdapter agent("A");
    auto before = agent.started_at();
    auto result = agent.spawn(workspace.path(), "task", host, exits);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().shown(), "Agent binary not found: claude CLI not found in PATH");
    EXPECT_EQ(agent.workspace_path(), workspace.path());
    EXPECT_GE(agent.started_at(), before);
    EXPECT_FALSE(agent.pid().has_value());
}

}
}

// An agent whose program ignores the hang-up and termination outlives a SIGKILL of the program
// that started it. The next start knows it by its record and its mark, and ends it before a resume
// starts it again, so one copy runs, not two.

#include "agent/agent_adapter.h"
#include "base/file_io.h"
#include "base/uuid.h"
#include "run/run_records.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

namespace fs = std::filesystem;

// The live processes whose environment holds entry (NAME=value).
std::vector<pid_t> processes_holding(std::string const& entry)
{
    std::vector<pid_t> found;
    for (auto const& process : fs::directory_iterator("/proc")) {
        auto name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto environment = read_regular_file(process.path() / "environ", 8 << 20);
        if (!environment || ('\0' + *environment + '\0').find('\0' + entry + '\0') == std::string::npos)
            continue;
        auto stat = read_regular_file(process.path() / "stat", 4096);
        // A zombie (state Z) has ended.
        if (stat && stat->find(") Z ") == std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// Waits (up to 20 s) until no live process holds entry.
bool all_gone(std::string const& entry)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!processes_holding(entry).empty()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool printed(RecordingHost& host, std::string_view text)
{
    return host.wait_for(
        [&](std::vector<RecordedEvent> const& events) {
            for (auto const& event : events)
                if (event.name == "agent-output" && dump_json(event.payload).find(text) != std::string::npos)
                    return true;
            return false;
        },
        30000);
}

}

TEST(Survivors, AnAgentThatOutlivedAKillIsEndedBeforeItsResume)
{
    IsolatedHome home;
    FakeBinOnPath fake_bin;
    auto const copy = "VORN_TEST_COPY=" + new_uuid_v4();
    EnvVar mode("FAKE_AGENT_MODE", "ignore-hangup");
    EnvVar marked("VORN_TEST_COPY", copy.substr(copy.find('=') + 1));
    auto const file = home.data() / "runs.json";

    // The first start: the agent runs, recorded; then the program is killed outright.
    pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        RunRecords records(file);
        RecordingHost host;
        auto agent = create_agent_with_id(AgentType::ClaudeCode, "agent-1", "Agent");
        agent->set_worktree_path(home.temp());
        if (!agent->spawn(std::nullopt, "", host, nullptr, std::nullopt, &records) || !printed(host, "IGNORING"))
            ::_exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    auto survivors = processes_holding(copy);
    ASSERT_EQ(survivors.size(), 1u) << "the agent ignores the hang-up of its terminal";

    // The next start ends it (as its start-up task does) while the resume waits for that.
    RunRecords records(file);
    ASSERT_EQ(records.records().size(), 1u);
    std::thread ending([&] { records.end_leftovers(); });
    records.wait_for_leftovers_ended();
    EXPECT_TRUE(all_gone(copy));
    ending.join();

    RecordingHost host;
    auto resumed = create_agent_with_id(AgentType::ClaudeCode, "agent-1", "Agent");
    resumed->set_worktree_path(home.temp());
    ASSERT_TRUE(resumed->spawn(std::nullopt, "", host, nullptr, std::nullopt, &records));
    ASSERT_TRUE(printed(host, "IGNORING"));
    EXPECT_EQ(processes_holding(copy).size(), 1u);
    EXPECT_TRUE(resumed->stop());
}

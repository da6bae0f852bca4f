#pragma once
// A whole headless core for the lifecycle tests: the dispatcher with its spawn-request task
// running, the fake claude, codex and pwsh first on PATH (agents echo their input by default), and
// helpers that wait for what the page would see.

#include "support/app_fixture.h"
#include "support/test_env.h"

#include <filesystem>
#include <string>

namespace vorn::test {

class LifecycleFixture {
public:
    LifecycleFixture();

    // Calls a command that must succeed; a failure fails the test and answers null.
    Json ok(std::string const& command, Json args = Json::object());
    // Calls a command that must fail; answers its text.
    std::string fails(std::string const& command, Json args = Json::object());

    // Spawns a free agent (no workspace) with an empty instruction; answers its record.
    Json spawn_free(std::string const& name = "Free Agent");

    // All "agent-output" (or another output event's) data of one session, in order.
    std::string output_of(std::string const& id, std::string const& event = "agent-output");
    // Waits until the session's output holds text.
    bool wait_for_output(std::string const& id, std::string const& text, std::string const& event = "agent-output");
    // Waits until an event with that name carries the id in its id member (agent-state-changed,
    // shell-exited) or its agent_id member.
    bool wait_for_event_of(std::string const& event, std::string const& id);
    // The ids of the listed agents, in list order.
    std::vector<std::string> listed_ids();

    FakeBinOnPath fake_bin;
    EnvVar agent_mode {"FAKE_AGENT_MODE", "echo"};
    AppFixture app;
};

}

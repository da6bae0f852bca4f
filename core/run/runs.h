#pragma once
// Project runs: one command line of the user's project (a dev server, a build, a test suite) in a
// pseudo-terminal of its own, started for an agent and kept in the process table beside the
// shells. Its health follows its program: "Starting", "Running" at its first output, and at its
// end "Stopped" (status 0 or stopped by the user) or {"Crashed": code}; each change is sent as
// "run-state-changed", always starting with "Starting".

#include "base/json.h"
#include "base/result.h"
#include "terminal/process_entry.h"
#include "terminal/pty_handle.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vorn {

class RunRecords;
class Host;

enum class RunHealth { Starting,
    Running,
    Crashed,
    Stopped,
    Failed };

struct RunStatus {
    RunHealth health = RunHealth::Starting;
    int32_t exit_code = 0; // with Crashed

    bool operator==(RunStatus const&) const = default;
};

Json to_json(RunStatus const& status); // "Starting" ... or {"Crashed": code}

// How a run ended, from its wait status: Stopped for status 0 or a kill of ours, else Crashed with
// the exit code (128 + the signal for a program ended by a signal).
RunStatus run_end_status(int wait_status, bool killed);

// The health of one run, shared by its entry and its terminal session. Changes only move forward
// (a run that ended stays ended) and are sent only once the run was announced, so its
// "Starting" always comes first.
class RunHealthTracker {
public:
    RunHealthTracker(Host& host, std::string run_id, std::string agent_id);

    void announce();           // sends "Starting", then the health reached meanwhile
    void output_seen();        // Starting -> Running
    void ended(RunStatus end); // -> Stopped / Crashed, once
    RunStatus status() const;

private:
    void send(RunStatus const& status);

    Host& m_host;
    std::string m_run_id;
    std::string m_agent_id;
    mutable std::mutex m_mutex;
    RunStatus m_status;
    bool m_announced = false;
    bool m_ended = false;
};

class RunEntry final : public ProcessEntry {
public:
    RunEntry(std::string agent_id, std::string command, std::string cwd, std::shared_ptr<RunHealthTracker> health)
        : m_agent_id(std::move(agent_id))
        , m_command(std::move(command))
        , m_cwd(std::move(cwd))
        , m_health(std::move(health))
    {
    }

    void kill() override;
    PtyHandle* pty() override { return &m_pty; }
    std::optional<std::string> agent_id() const override { return m_agent_id; }

    Json info(std::string const& run_id) const; // the RunInfo record

private:
    std::string m_agent_id;
    std::string m_command;
    std::string m_cwd;
    std::shared_ptr<RunHealthTracker> m_health;
    PtyHandle m_pty;
};

// Starts command with /bin/sh -c in cwd for agent_id and answers the run id. "Working directory
// does not exist: {}" for a missing or relative cwd; the terminal's start errors otherwise.
Result<std::string> start_run(ProcessTable& processes, RunRecords& records, Host& host, std::string const& agent_id, std::string const& command,
    std::string const& cwd);

// "Run process not found: {}" / "Not a run process".
Result<void> stop_run(ProcessTable& processes, std::string const& run_id);

// The RunInfo of the first run of the agent, or null.
Json run_of_agent(ProcessTable& processes, std::string const& agent_id);

}

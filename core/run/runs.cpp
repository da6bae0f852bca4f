/*
 * Starts a shell command as a run in a pseudo-terminal, tracks its health, and stops or looks it
 * up by id or agent. start_run builds one RunHealthTracker shared by the table entry, the output
 * analyzer and the end callback, so first output, process exit and a kill all feed the same state.
 * Health moves from Starting to Running to one final state, and changes are sent to the host only
 * once announce has been called. Where both locks are needed, the process table's is taken before
 * the tracker's; keep that order to avoid deadlock.
 */
#include "run/runs.h"

#include "agent/session_identity.h"
#include "agent/timestamp.h"
#include "base/host.h"
#include "base/uuid.h"
#include "run/run_records.h"
#include "run/url_detector.h"

#include <sys/wait.h>

namespace vorn {

namespace fs = std::filesystem;

// Crashed becomes an object carrying its code, such as {"Crashed": 3}; the other states are plain
// strings, so a reader must accept both shapes.
Json to_json(RunStatus const& status)
{
    switch (status.health) {
    case RunHealth::Starting:
        return "Starting";
    case RunHealth::Running:
        return "Running";
    case RunHealth::Crashed:
        return Json {{"Crashed", status.exit_code}};
    case RunHealth::Stopped:
        return "Stopped";
    case RunHealth::Failed:
        return "Failed";
    }
    return "Failed";
}

// A kill wins over the wait status. Otherwise exit 0 gives Stopped, exit 3 gives Crashed with 3,
// and death by signal 9 gives Crashed with 137, following the shell's 128-plus-signal convention.
// A status that is neither gets -1.
RunStatus run_end_status(int wait_status, bool killed)
{
    if (killed)
        return RunStatus {RunHealth::Stopped};
    if (WIFEXITED(wait_status)) {
        auto code = WEXITSTATUS(wait_status);
        return code == 0 ? RunStatus {RunHealth::Stopped} : RunStatus {RunHealth::Crashed, code};
    }
    if (WIFSIGNALED(wait_status))
        return RunStatus {RunHealth::Crashed, 128 + WTERMSIG(wait_status)};
    return RunStatus {RunHealth::Crashed, -1};
}

RunHealthTracker::RunHealthTracker(Host& host, std::string run_id, std::string agent_id)
    : m_host(host)
    , m_run_id(std::move(run_id))
    , m_agent_id(std::move(agent_id))
{
}

void RunHealthTracker::send(RunStatus const& status)
{
    m_host.emit("run-state-changed", Json {{"run_id", m_run_id}, {"agent_id", m_agent_id}, {"health", to_json(status)}});
}

// Output or even the end can arrive before this call, and is then stored without being sent.
// Starting therefore goes out first, followed by the stored state if it has moved on, so listeners
// see a run begin before it changes.
void RunHealthTracker::announce()
{
    std::lock_guard lock(m_mutex);
    if (m_announced)
        return;
    m_announced = true;
    send(RunStatus {RunHealth::Starting});
    if (m_status.health != RunHealth::Starting)
        send(m_status);
}

void RunHealthTracker::output_seen()
{
    std::lock_guard lock(m_mutex);
    // Only the first output matters, and output arriving after the end cannot turn a finished run
    // back to Running.
    if (m_status.health != RunHealth::Starting)
        return;
    m_status = RunStatus {RunHealth::Running};
    if (m_announced)
        send(m_status);
}

void RunHealthTracker::ended(RunStatus end)
{
    std::lock_guard lock(m_mutex);
    // The first end wins. A kill reports both from RunEntry::kill and from the exit callback, in
    // either order, yet sends one final event.
    if (m_ended)
        return;
    m_ended = true;
    m_status = end;
    if (m_announced)
        send(m_status);
}

RunStatus RunHealthTracker::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void RunEntry::kill()
{
    m_pty.kill();
    // Our kill is a stop whatever the program answered to it.
    m_health->ended(RunStatus {RunHealth::Stopped});
}

Json RunEntry::info(std::string const& run_id) const
{
    return Json {
        {"run_id", run_id},
        {"agent_id", m_agent_id},
        {"command", m_command},
        {"cwd", m_cwd},
        {"health", to_json(m_health->status())},
        {"detected_urls", Json::array()},
        {"retry_count", 0},
    };
}

namespace {

// The address detector, which also tells the run's health that output has begun.
class RunOutputAnalyzer final : public OutputAnalyzer {
public:
    explicit RunOutputAnalyzer(std::shared_ptr<RunHealthTracker> health)
        : m_health(std::move(health)) {}

    std::vector<PtyEvent> analyze(std::string_view text) override
    {
        m_health->output_seen();
        return m_urls.analyze(text);
    }
    bool holds_open_end() const override { return m_urls.holds_open_end(); }
    std::vector<PtyEvent> quiet() override { return m_urls.quiet(); }
    std::vector<PtyEvent> flush() override { return m_urls.flush(); }

private:
    std::shared_ptr<RunHealthTracker> m_health;
    UrlDetector m_urls;
};

}

Result<std::string> start_run(ProcessTable& processes, RunRecords& records, Host& host, std::string const& agent_id, std::string const& command,
    std::string const& cwd)
{
    auto run_id = new_uuid_v4();
    // With an error code, a failed lookup makes is_directory return false instead of throwing.
    std::error_code ec;
    // A relative folder would be read against Vorn's own working folder.
    if (cwd.empty() || !fs::path(cwd).is_absolute() || !fs::is_directory(cwd, ec))
        return AppError::message("Working directory does not exist: " + shown_path(cwd));

    auto health = std::make_shared<RunHealthTracker>(host, run_id, agent_id);
    PtySpawnRequest request;
    identify_session(request, SessionIdentity {run_id, "Run: " + command, AgentType::ClaudeCode, std::nullopt, std::nullopt, now_utc()});
    // Running the user's command line is what a run is for.
    request.program = "/bin/sh";
    request.arguments = {"-c", command};
    request.cwd = cwd;
    request.output_event = "run-output";
    request.state_event = "run-exited";
    request.analyzer = std::make_unique<RunOutputAnalyzer>(health);
    // A run lasts while anything of it lives: a server its script left in the background keeps
    // it running, written down and stoppable.
    request.follow_process_group = true;
    // Every process of the run carries the run's mark, by which a later start knows it for ours.
    request.environment = {{run_mark_variable, run_id}};
    // The callback holds the tracker by shared ownership but records by reference, so records must
    // outlive the run.
    request.on_end = [health, &records, run_id](int wait_status, bool killed) {
        records.remove(run_id);
        health->ended(run_end_status(wait_status, killed));
    };

    auto entry = std::make_shared<RunEntry>(agent_id, command, cwd, health);
    // A failed spawn returns here, before the run is recorded, listed or announced.
    TRY(entry->pty()->spawn(host, std::move(request)));
    // The program leads its own process group (its terminal's session).
    if (auto pid = entry->pty()->pid())
        records.add(run_id, static_cast<pid_t>(*pid));
    {
        // Listing and announcing under one lock keeps stop_run from finding the run before its
        // Starting event is sent.
        auto table = processes.lock();
        (*table)[run_id] = entry;
        health->announce();
    }
    return run_id;
}

Result<void> stop_run(ProcessTable& processes, std::string const& run_id)
{
    std::shared_ptr<ProcessEntry> entry;
    {
        auto table = processes.lock();
        auto it = table->find(run_id);
        if (it == table->end())
            return AppError::message("Run process not found: " + shown_argument(run_id));
        // The table also holds other kinds of process; they are refused before anything is erased.
        if (!dynamic_cast<RunEntry*>(it->second.get()))
            return AppError::message("Not a run process");
        // Taking over the pointer keeps the entry alive after the erase, and a second stop of the
        // same id gets the not-found error.
        entry = std::move(it->second);
        table->erase(it);
    }
    // Killed outside the table's lock: a program that ignores SIGTERM holds up nobody else.
    entry->kill();
    return {};
}

Json run_of_agent(ProcessTable& processes, std::string const& agent_id)
{
    auto table = processes.lock();
    for (auto const& [id, entry] : *table) {
        auto* run = dynamic_cast<RunEntry*>(entry.get());
        if (run && run->agent_id() == agent_id)
            return run->info(id);
    }
    // Becomes JSON null when the agent has no run in the table.
    return nullptr;
}

}

/*
 * Starts shells in terminal sessions and keeps each one in the shared process table under a new
 * id, by which the write, resize and kill functions find it again. An entry is added only after
 * its session has started, so a failed spawn leaves the table unchanged. The table's lock covers
 * lookups and short calls on the entry, but neither the start of a process nor its kill.
 */
#include "lifecycle/shell_session.h"

#include "agent/session_identity.h"
#include "base/file_io.h"
#include "base/uuid.h"
#include "lifecycle/agent_runtime.h"
#include "platform/known_folders.h"
#include "platform/process.h"

#include <cstdlib>

namespace vorn {

namespace fs = std::filesystem;

std::string login_shell()
{
    // A SHELL that is set but empty counts as unset.
    if (char const* shell = std::getenv("SHELL"); shell && *shell)
        return shell;
    if (auto account = current_user_account(); account && !account->shell.empty())
        return account->shell;
    return "/bin/sh";
}

ShellProgram ShellChooser::choose()
{
    // Callers that arrive during the first probe wait for it to end. call_once also makes the flag
    // visible to them, so the read below needs no lock.
    std::call_once(m_probed, [this] {
        ProcessSpec probe {"pwsh", {"--version"}};
        probe.time_limit = m_probe_limit;
        auto output = run_process(probe);
        // A probe that could not be run and one that exited with failure both count as no pwsh.
        m_has_pwsh = output && output->success();
    });
    if (m_has_pwsh)
        return {"pwsh", {"-NoLogo"}};
    return {login_shell(), {}};
}

Result<std::string> spawn_shell(AgentRuntime& state, Host& host, std::optional<std::string> const& cwd,
    std::optional<ShellSize> size)
{
    auto shell_id = new_uuid_v4();
    fs::path folder;
    if (cwd && !cwd->empty()) {
        // A relative path returns its error here, before any process is started.
        TRY(require_absolute_path(*cwd));
        folder = *cwd;
    } else if (auto home = home_dir())
        folder = *home;
    else
        folder = temp_dir();

    auto program = state.shell_chooser.choose();
    PtySpawnRequest request;
    identify_session(request, SessionIdentity {shell_id, "Shell", AgentType::ClaudeCode, std::nullopt, std::nullopt, now_utc()});
    request.program = std::move(program.program);
    request.arguments = std::move(program.arguments);
    request.cwd = std::move(folder);
    request.output_event = "shell-output";
    request.state_event = "shell-exited";
    request.recorder = state.launch_recorder;
    // Without a size the request keeps its own default columns and rows.
    if (size) {
        request.columns = size->columns;
        request.rows = size->rows;
    }

    auto entry = std::make_shared<ShellEntry>();
    TRY(entry->pty()->spawn(host, std::move(request)));
    // Declared outside the locked block, so that an entry displaced from the slot would be
    // destroyed after the lock is released.
    std::shared_ptr<ProcessEntry> replaced;
    {
        auto table = state.process_table.lock();
        auto& slot = (*table)[shell_id];
        replaced = std::exchange(slot, std::move(entry));
    }
    return shell_id;
}

AppError shell_not_found(std::string_view shell_id)
{
    return AppError::message("Shell not found: " + shown_argument(shell_id));
}

Result<PtyWriter> shell_writer(AgentRuntime& state, std::string const& shell_id)
{
    // An unknown id and an entry without a usable terminal give different errors. The writer is
    // returned by value, so the caller can send input without holding this lock.
    auto table = state.process_table.lock();
    auto it = table->find(shell_id);
    if (it == table->end())
        return shell_not_found(shell_id);
    auto* pty = it->second->pty();
    auto writer = pty ? pty->writer() : std::nullopt;
    if (!writer)
        return AppError {ErrorKind::PipeBroken, "No PTY writer channel available"};
    return *writer;
}

Result<void> resize_shell(AgentRuntime& state, std::string const& shell_id, uint16_t columns, uint16_t rows)
{
    auto table = state.process_table.lock();
    auto it = table->find(shell_id);
    if (it == table->end())
        return shell_not_found(shell_id);
    // The table holds entries of other kinds too, and pty() may be null for an entry without a
    // terminal.
    auto* pty = it->second->pty();
    if (!pty)
        return AppError {ErrorKind::PipeBroken, "No PTY master available"};
    return pty->resize(columns, rows);
}

Result<void> kill_shell(AgentRuntime& state, std::string const& shell_id)
{
    std::shared_ptr<ProcessEntry> entry;
    {
        auto table = state.process_table.lock();
        auto it = table->find(shell_id);
        if (it == table->end())
            return shell_not_found(shell_id);
        // Moving the pointer out keeps the entry alive past the erase. A slow kill then holds up
        // no other command, and a second kill of the same id finds nothing.
        entry = std::move(it->second);
        table->erase(it);
    }
    entry->kill();
    return {};
}

}

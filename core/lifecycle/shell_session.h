#pragma once
// Plain shell terminals, one process-table entry each. On Linux the shell is pwsh when it answers
// "pwsh --version" with success (started with -NoLogo), else the user's login shell.

#include "base/result.h"
#include "terminal/process_entry.h"
#include "terminal/pty_handle.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct AgentRuntime;
class Host;

struct ShellProgram {
    std::string program;
    std::vector<std::string> arguments;
};

// $SHELL, else the passwd entry's shell, else /bin/sh.
std::string login_shell();

// Probes for pwsh once (with a time limit, so a hanging pwsh never holds up a shell) and keeps the
// answer for every later shell.
class ShellChooser {
public:
    explicit ShellChooser(std::chrono::milliseconds probe_limit = std::chrono::seconds(5))
        : m_probe_limit(probe_limit)
    {
    }
    ShellProgram choose();

private:
    std::chrono::milliseconds m_probe_limit;
    std::once_flag m_probed;
    bool m_has_pwsh = false;
};

class ShellEntry final : public ProcessEntry {
public:
    void kill() override { m_pty.kill(); }
    PtyHandle* pty() override { return &m_pty; }

private:
    PtyHandle m_pty;
};

// The terminal size a shell starts with, when the page knows it already.
struct ShellSize {
    uint16_t columns = 80;
    uint16_t rows = 24;
};

// Starts a shell in cwd (when given and not empty), else the home folder, else the temporary
// folder, registers it and answers its id. Its output is "shell-output", its end "shell-exited".
// Started at the size of the terminal that shows it, the shell never redraws its first prompt
// for a resize. The session's start errors (InvalidPath for a missing cwd); nothing is registered.
Result<std::string> spawn_shell(AgentRuntime& state, Host& host, std::optional<std::string> const& cwd,
    std::optional<ShellSize> size = std::nullopt);

// "Shell not found: {}" for an id the process table does not hold (shells and runs alike).
AppError shell_not_found(std::string_view shell_id);

// The terminal input's sending end, copied under the process table's lock.
Result<PtyWriter> shell_writer(AgentRuntime& state, std::string const& shell_id);
Result<void> resize_shell(AgentRuntime& state, std::string const& shell_id, uint16_t columns, uint16_t rows);
// Takes the entry out of the table, then kills it outside the lock.
Result<void> kill_shell(AgentRuntime& state, std::string const& shell_id);

}

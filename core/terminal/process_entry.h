#pragma once
// One entry of the process table: a shell terminal or a project run. exit_app only needs to kill
// it; the shell commands reach its terminal through pty(), and stopping an agent stops the runs
// whose agent_id() names it.

#include "base/locked.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vorn {

class PtyHandle;

class ProcessEntry {
public:
    virtual ~ProcessEntry() = default;
    // Ends the entry's terminal session; waits as the terminal's kill does. Never fails.
    virtual void kill() = 0;
    // The entry's terminal: write_shell, resize_shell and kill_shell act through it for shells and
    // runs alike. Null for an entry without one.
    virtual PtyHandle* pty() { return nullptr; }
    // The agent that started the entry (a run's agent); none for shells.
    virtual std::optional<std::string> agent_id() const { return std::nullopt; }
};

// Shell and run id to its terminal session.
using ProcessTable = Locked<std::unordered_map<std::string, std::shared_ptr<ProcessEntry>>>;

}

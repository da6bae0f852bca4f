#pragma once
// Ending an agent: its project runs, then its program, then its entry in the agent list. What it
// worked in stays on disk; remove_agent_files deletes that afterwards for remove_agent.

#include "agent/agent_info.h"
#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

struct AgentRuntime;
class Host;

// What is left to know of an agent once it is out of the list.
struct StoppedAgent {
    AgentInfo info; // state Idle
    std::optional<std::filesystem::path> worktree_path;
    std::optional<std::filesystem::path> workspace_path;
    std::optional<std::string> worktree_branch;
    GitStatus git_status = GitStatus::None;
};

// What removal needs of an agent that is not listed (a saved agent whose resume failed).
StoppedAgent stopped_agent_of(AgentInfo const& info);

// Takes the runs the agent started out of the process table and kills them, without events. The
// process table's lock is let go before the kills.
void stop_agent_runs(AgentRuntime& state, std::string const& agent_id);

// Takes the agent (and any other entry with its id) out of the list and updates the tray tooltip
// under the list's lock, then kills its program outside the lock (its exit notice says it did not
// end by itself, so its chain links are skipped) and emits "agent-state-changed" (Idle) and
// "agent-removed", unless an agent with the id was listed again meanwhile. "Agent {} not found"
// when the id is not listed.
Result<StoppedAgent> stop_agent_session(AgentRuntime& state, Host& host, std::string const& agent_id);

}

#pragma once
// Starting an agent: a workspace agent in a worktree of its own on the branch vorn/<id> (or its
// saved worktree when resumed), a free agent in a private scratch folder; then listing it and
// announcing it with "agent-spawned". Chained successors take the same road with a new id.

#include "agent/agent_info.h"
#include "base/result.h"
#include "lifecycle/chain_link.h"
#include "terminal/pty_session.h"

#include <chrono>
#include <optional>
#include <string>

namespace vorn {

struct AgentRuntime;
class SavedAgents;
class Host;

// How long a resumed program is watched, from its first output, before it counts as resumed: a
// program that fails to resume says so and ends at once, however slowly it started (a loaded
// machine, a cold disk). One that writes nothing within resume_first_output_limit counts as resumed.
inline constexpr std::chrono::milliseconds resume_probation {2000};
inline constexpr std::chrono::milliseconds resume_first_output_limit {15000};

struct SpawnAgentRequest {
    std::optional<std::string> workspace;
    std::string instruction;
    std::string name;
    std::optional<std::string> agent_type; // as sent; ClaudeCode when absent
    bool resume = false;
    std::optional<std::string> agent_id;
    bool web_search = false; // Codex only
    std::optional<std::string> session_id;
    std::optional<std::string> worktree_path; // resume only
    // The page's terminal size, so the program draws its first screen at its real width.
    std::optional<TerminalSize> size;
};

// The agent's record right after its program started. Refuses an empty or relative workspace, an
// instruction holding NUL, an unknown agent type, a malformed agent id or session id and a resumed
// worktree path that is not Vorn's, before anything is made. A workspace that is no git
// repository gets the agent in the folder itself; in a repository a failed worktree creation
// fails the spawn with its error. A failed program start removes the worktree made for it. A
// listed agent with the same id is replaced only once the new program runs. A resumed program
// that fails within resume_probation of its first output fails the resume with its last line of output.
Result<AgentInfo> spawn_agent(AgentRuntime& state, SavedAgents const& saved, Host& host, SpawnAgentRequest const& request);

// A chained successor: a new agent of the configured type and name in a fresh worktree of the
// configured workspace (in the folder itself when it is no repository), its source branch read like
// spawn_agent's, listed with a tray update. Failures are logged; the answer says whether it started.
bool start_successor(AgentRuntime& state, Host& host, SuccessorConfig const& config);

}

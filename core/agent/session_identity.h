#pragma once
// Who a terminal session is, for the records of agents, shells and runs: its identity members
// become those of the AgentInfo its state event carries.

#include "agent/agent_info.h"
#include "terminal/pty_session.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// Who the session is: these become the identity members of its AgentInfo, and id is the
// agent_id of every event it emits and of its exit notice.
struct SessionIdentity {
    std::string id;
    std::string name;
    AgentType agent_type = AgentType::ClaudeCode; // shells carry ClaudeCode
    std::optional<std::filesystem::path> workspace_path;
    std::optional<std::filesystem::path> worktree_path;
    Timestamp started_at {};
};

AgentState pty_state_of(SharedPtyState const& shared);
AgentState pty_state_of(PtySharedState const& shared);

// The record of a session's end: identity members and the given state, no branch or git members.
AgentInfo session_exit_info(SessionIdentity const& identity, AgentState state);

// Names the request's session after identity: its id, and its state event's record
// (session_exit_info in the session's state at its end).
void identify_session(PtySpawnRequest& request, SessionIdentity identity);

}

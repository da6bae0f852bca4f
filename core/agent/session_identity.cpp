/*
 * Prepares the JSON record a terminal session leaves at its end. identify_session puts a callback
 * on the spawn request; given the final pty state, the callback turns it into an AgentState and
 * joins it with the identity it captured.
 */
#include "agent/session_identity.h"

namespace vorn {

AgentState pty_state_of(PtySharedState const& shared)
{
    switch (shared.state) {
    case PtyState::Init:
        return AgentState::init();
    case PtyState::Error:
        return AgentState::error(shared.error_message);
    case PtyState::Idle:
        break;
    }
    return AgentState::idle();
}

AgentState pty_state_of(SharedPtyState const& shared) { return pty_state_of(snapshot_of(shared)); }

AgentInfo session_exit_info(SessionIdentity const& identity, AgentState state)
{
    AgentInfo info;
    info.id = identity.id;
    info.name = identity.name;
    info.state = std::move(state);
    info.agent_type = identity.agent_type;
    info.workspace_path = identity.workspace_path;
    info.worktree_path = identity.worktree_path;
    info.started_at = identity.started_at;
    return info;
}

void identify_session(PtySpawnRequest& request, SessionIdentity identity)
{
    // Copied before the capture below moves identity away. The callback owns its identity, so it
    // does not depend on the caller's lifetime.
    request.id = identity.id;
    request.end_record = [identity = std::move(identity)](PtySharedState const& shared) -> std::optional<Json> {
        auto record = agent_info_to_json(session_exit_info(identity, pty_state_of(shared)));
        if (!record)
            return std::nullopt;
        return std::move(*record);
    };
}

}

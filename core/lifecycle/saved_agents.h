#pragma once
// What a spawn asks of the saved session: the agents it records, so that a resumed agent takes up
// its saved worktree, git state and place, and whether each resume worked. The session store
// (session/session_manager.h) answers; the lifecycle sits below it and knows only this.

#include "agent/agent_info.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn {

class SavedAgents {
public:
    // The agents of the session file as last read or written, and the kept ones, in order.
    virtual std::vector<AgentInfo> saved_agents() const = 0;
    // The record that the session file holds for this agent id.
    virtual std::optional<AgentInfo> recorded_agent(std::string const& agent_id) const = 0;
    // A resume under this id failed for reason: the saved agent is kept until it runs again.
    virtual void note_failed_resume(std::string const& agent_id, std::string reason) const = 0;
    // A spawn under this id worked: a saved agent kept after a failed resume is kept no longer.
    virtual void note_resumed(std::string const& agent_id) const = 0;

protected:
    SavedAgents() = default;
    SavedAgents(SavedAgents const&) = default;
    SavedAgents& operator=(SavedAgents const&) = default;
    ~SavedAgents() = default;
};

}

#pragma once
// What the session keeps of the running state: a PersistedAgent for every listed agent (its
// record, its program's process id and the Claude Code session id found for that process) and
// every chain link, taken for persist_session and get_session_state.

#include "session/session_file.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct AgentRuntime;
class SessionManager;

using AgentTitles = std::map<std::string, std::string>;
using AgentBuffers = std::map<std::string, std::vector<std::string>>;

struct SessionSnapshot {
    std::vector<PersistedAgent> agents;
    std::vector<ChainLink> chains;
    // The store's snapshot number (SessionManager::next_snapshot), taken with the agents.
    uint64_t number = 0;
};

// The agents in list order with the page's titles and terminal contents (entries for ids that are
// not listed are ignored), then the chain links. The agent list and the chain map are locked one
// after the other, only to copy; the session-id files are read after both are let go.
SessionSnapshot take_session_snapshot(AgentRuntime& state, SessionManager const& session, AgentTitles const& titles, AgentBuffers const& buffers);

// The "sessionId" text of ~/.claude/sessions/<pid>.json, the record Claude Code keeps for its
// process; nothing when the file is missing, unreadable, not JSON or has no such text.
std::optional<std::string> claude_session_id_for_pid(uint32_t pid);

}

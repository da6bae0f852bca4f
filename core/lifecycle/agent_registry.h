#pragma once
// Lookups and changes of the agent runtime's agent list shared by the lifecycle commands. An adapter is
// only touched under the list's lock; what is slow (a kill, a write into a full terminal input)
// happens after the lock is let go, on a session or writer copied out under it.

#include "agent/agent_adapter.h"
#include "base/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct AgentRuntime;
struct StoppingIds;
class Host;

using AgentList = std::vector<std::shared_ptr<AgentAdapter>>;

// "Agent {} not found", a plain text.
AppError agent_not_found(std::string_view agent_id);

// Nothing when an agent with exactly this id is listed; "Agent {} not found" otherwise.
Result<void> require_listed_agent(AgentRuntime& state, std::string_view agent_id);

// The first adapter with exactly this id, in list order; null when none.
std::shared_ptr<AgentAdapter> find_agent(AgentList const& list, std::string_view agent_id);

// Takes every adapter with the id out of the list (the others keep their order) and answers the
// terminal sessions they still had, for the caller to kill once it has let the lock go.
std::vector<std::shared_ptr<PtySession>> remove_agents_by_id(AgentList& list, std::string_view agent_id);

// Kills the sessions together (up to about 2 s in all). Call without holding any lock of the agent runtime.
void kill_sessions(std::vector<std::shared_ptr<PtySession>> const& sessions);

// The sending end of the agent's terminal input, copied under the list's lock.
Result<PtyWriter> agent_writer(AgentRuntime& state, std::string_view agent_id);
// The same without waiting for the list's lock: nothing while someone holds it, or when the agent
// or its writer is not there (agent_writer then tells why).
std::optional<PtyWriter> agent_writer_if_free(AgentRuntime& state, std::string_view agent_id);

Result<void> resize_agent(AgentRuntime& state, std::string_view agent_id, uint16_t columns, uint16_t rows);

std::vector<AgentInfo> collect_agent_infos(AgentRuntime& state);

// Held by a stop from taking the agent off the list until its end is announced. A spawn under the
// same id waits with its listing meanwhile, so the page hears of the old agent's end before it
// hears of the new agent, never after (which would take the new one off the page).
class StoppingAgent {
public:
    StoppingAgent(StoppingIds& stopping, std::string agent_id);
    ~StoppingAgent();
    StoppingAgent(StoppingAgent const&) = delete;
    StoppingAgent& operator=(StoppingAgent const&) = delete;

private:
    StoppingIds& m_stopping;
    std::string m_id;
};

// Puts a started agent into the list: waits for a stop of its id to finish, ends the programs of
// listed agents with its id (outside the list's lock), then removes them, appends the new one,
// updates the tray tooltip with the new count and emits "agent-spawned", all under the list's lock
// so the events leave in list order. With `order` (the saved session's ids, for a resumed agent),
// the agent goes before the first listed agent that comes after it there instead of at the end, so
// agents resumed side by side keep their saved order.
void list_spawned_agent(AgentRuntime& state, Host& host, std::shared_ptr<AgentAdapter> agent, AgentInfo const& info,
    std::vector<std::string> const& order = {});

}

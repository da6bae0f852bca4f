/*
 * Finds the terminal session behind an id and passes the page's acknowledgements on to it. Each
 * function copies shared session pointers under the lock of the agent list or of the process table
 * and uses them after letting go, so a session stays alive even if its entry is removed meanwhile.
 */
#include "lifecycle/output_flow.h"

#include "app/app_state.h"
#include "lifecycle/agent_registry.h"

namespace vorn {

std::shared_ptr<PtySession> find_output_session(AppState& state, std::string_view id)
{
    {
        // Agents are looked up first: a listed agent without a session answers null, and the table
        // is not asked.
        auto list = state.agent_list.lock();
        if (auto agent = find_agent(*list, id))
            return agent->pty().session();
    }
    auto table = state.process_table.lock();
    auto it = table->find(std::string(id));
    if (it == table->end() || !it->second->pty())
        return nullptr;
    return it->second->pty()->session();
}

void acknowledge_output(AppState& state, std::string_view id, uint64_t characters)
{
    // The session is used after the lock is let go; acknowledging only counts and wakes.
    if (auto session = find_output_session(state, id))
        session->acknowledge_output(characters);
}

void forgive_all_output(AppState& state)
{
    // Gathered first, forgiven after both locks are released.
    std::vector<std::shared_ptr<PtySession>> sessions;
    state.agent_list.with([&](auto const& list) {
        for (auto const& agent : list)
            if (auto session = agent->pty().session())
                sessions.push_back(std::move(session));
    });
    state.process_table.with([&](auto const& table) {
        for (auto const& [id, entry] : table)
            if (auto* pty = entry->pty(); pty && pty->session())
                sessions.push_back(pty->session());
    });
    for (auto const& session : sessions)
        session->forgive_output();
}

}

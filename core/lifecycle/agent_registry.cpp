/*
 * Looks up, changes and announces the agents in the shared list. The lookups take the list's lock,
 * find the adapter by id and copy out what the caller needs. Removal hands back the terminal
 * sessions instead of ending them, so that kill_sessions can run once the lock is free.
 * StoppingAgent and list_spawned_agent meet through the set of stopping ids: the first marks an id
 * for its lifetime, the second waits until the mark is gone before it lists a new agent.
 */
#include "lifecycle/agent_registry.h"

#include "base/each_together.h"
#include "base/host.h"
#include "lifecycle/agent_runtime.h"
#include "lifecycle/tray_text.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

namespace vorn {

AppError agent_not_found(std::string_view agent_id)
{
    return AppError::message("Agent " + shown_argument(agent_id) + " not found");
}

Result<void> require_listed_agent(AgentRuntime& state, std::string_view agent_id)
{
    // The lock ends with this function, so the answer holds for that moment only; the agent may be
    // gone when the caller acts on it.
    auto list = state.agent_list.lock();
    if (!find_agent(*list, agent_id))
        return agent_not_found(agent_id);
    return {};
}

std::shared_ptr<AgentAdapter> find_agent(AgentList const& list, std::string_view agent_id)
{
    for (auto const& agent : list) {
        if (agent->id() == agent_id)
            return agent;
    }
    return nullptr;
}

std::vector<std::shared_ptr<PtySession>> remove_agents_by_id(AgentList& list, std::string_view agent_id)
{
    std::vector<std::shared_ptr<PtySession>> sessions;
    // Removes duplicates as well: taking "a" out of a, b, a leaves b and answers up to two
    // sessions. An adapter without a session adds nothing, so the result holds no null entries.
    std::erase_if(list, [&](std::shared_ptr<AgentAdapter> const& agent) {
        if (agent->id() != agent_id)
            return false;
        // Taken out first: dropping the adapter would otherwise kill its program right here,
        // under the caller's lock.
        if (auto session = agent->take_session())
            sessions.push_back(std::move(session));
        return true;
    });
    return sessions;
}

void kill_sessions(std::vector<std::shared_ptr<PtySession>> const& sessions)
{
    for_each_together(sessions, [](std::shared_ptr<PtySession> const& session) { session->kill(); });
}

Result<PtyWriter> agent_writer(AgentRuntime& state, std::string_view agent_id)
{
    auto list = state.agent_list.lock();
    auto agent = find_agent(*list, agent_id);
    if (!agent)
        return agent_not_found(agent_id);
    auto writer = agent->writer();
    if (!writer)
        return AppError {ErrorKind::PipeBroken, "No PTY writer channel available"};
    return *writer;
}

std::optional<PtyWriter> agent_writer_if_free(AgentRuntime& state, std::string_view agent_id)
{
    auto list = state.agent_list.try_lock();
    if (!list)
        return std::nullopt;
    // The first star opens the optional from try_lock, the second reaches the list through its
    // lock.
    auto agent = find_agent(**list, agent_id);
    if (!agent)
        return std::nullopt;
    return agent->writer();
}

Result<void> resize_agent(AgentRuntime& state, std::string_view agent_id, uint16_t columns, uint16_t rows)
{
    // A resize is one ioctl on the terminal: cheap enough to do under the lock.
    auto list = state.agent_list.lock();
    auto agent = find_agent(*list, agent_id);
    if (!agent)
        return agent_not_found(agent_id);
    return agent->resize(columns, rows);
}

std::vector<AgentInfo> collect_agent_infos(AgentRuntime& state)
{
    auto list = state.agent_list.lock();
    std::vector<AgentInfo> infos;
    infos.reserve(list->size());
    for (auto const& agent : *list)
        infos.push_back(agent->info());
    return infos;
}

StoppingAgent::StoppingAgent(StoppingIds& stopping, std::string agent_id)
    : m_stopping(stopping)
    , m_id(std::move(agent_id))
{
    std::lock_guard lock(m_stopping.mutex);
    m_stopping.ids.insert(m_id);
}

StoppingAgent::~StoppingAgent()
{
    auto& stopping = m_stopping;
    {
        std::lock_guard lock(stopping.mutex);
        // Erases one entry by iterator. Erasing by value would drop the marks of other stops of
        // the same id and let a waiting spawn go too early.
        stopping.ids.erase(stopping.ids.find(m_id));
    }
    stopping.changed.notify_all();
}

void list_spawned_agent(AgentRuntime& state, Host& host, std::shared_ptr<AgentAdapter> agent, AgentInfo const& info,
    std::vector<std::string> const& order)
{
    // An id missing from order gets order.size(), the highest rank. With order a, b, c and a and c
    // listed, b has rank 1 and goes before c, whose rank is 2.
    auto rank = [&](std::string const& id) {
        return static_cast<size_t>(std::find(order.begin(), order.end(), id) - order.begin());
    };
    size_t own_rank = rank(agent->id());
    {
        auto& stopping = state.stopping_ids;
        std::unique_lock lock(stopping.mutex);
        stopping.changed.wait(lock, [&] { return !stopping.ids.contains(agent->id()); });
    }
    // The programs of listed agents with the id end before the new agent is announced: the end
    // of an old program must never reach the page after the new agent's arrival.
    std::vector<std::shared_ptr<PtySession>> replaced;
    {
        // Only the sessions are taken here; the old adapters stay listed while their programs end.
        auto list = state.agent_list.lock();
        for (auto const& listed : *list)
            if (listed->id() == agent->id())
                if (auto session = listed->take_session())
                    replaced.push_back(std::move(session));
    }
    kill_sessions(replaced);
    {
        auto list = state.agent_list.lock();
        // The lock was free during the kill, so the list is searched afresh, and a session found
        // now is killed after the block.
        replaced = remove_agents_by_id(*list, agent->id());
        // Taken after the removal, since erasing from the vector invalidates earlier iterators.
        auto at = list->end();
        // False when order is empty (0 < 0) or lacks this id, and the agent then goes to the end.
        if (own_rank < order.size())
            at = std::find_if(list->begin(), list->end(), [&](auto const& listed) { return rank(listed->id()) > own_rank; });
        list->insert(at, std::move(agent));
        update_tray_tooltip(host, list->size());
        if (auto payload = agent_info_to_json(info))
            host.emit("agent-spawned", std::move(*payload));
    }
    kill_sessions(replaced);
}

}

#include "lifecycle/agent_stop.h"

#include "base/host.h"
#include "lifecycle/agent_registry.h"
#include "lifecycle/agent_runtime.h"
#include "lifecycle/tray_text.h"

namespace vorn {

void stop_agent_runs(AgentRuntime& state, std::string const& agent_id)
{
    std::vector<std::shared_ptr<ProcessEntry>> runs;
    {
        auto table = state.process_table.lock();
        for (auto it = table->begin(); it != table->end();) {
            auto owner = it->second->agent_id();
            if (owner && *owner == agent_id) {
                runs.push_back(std::move(it->second));
                it = table->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto const& run : runs)
        run->kill();
}

StoppedAgent stopped_agent_of(AgentInfo const& info)
{
    StoppedAgent stopped;
    stopped.info = info;
    stopped.info.state = AgentState::idle();
    if (info.worktree_path)
        stopped.worktree_path = std::filesystem::path(*info.worktree_path);
    if (info.workspace_path)
        stopped.workspace_path = std::filesystem::path(*info.workspace_path);
    stopped.worktree_branch = info.worktree_branch;
    stopped.git_status = info.git_status;
    return stopped;
}

Result<StoppedAgent> stop_agent_session(AgentRuntime& state, Host& host, std::string const& agent_id)
{
    StoppedAgent stopped;
    std::vector<std::shared_ptr<PtySession>> sessions;
    std::optional<StoppingAgent> stopping;
    {
        auto list = state.agent_list.lock();
        auto agent = find_agent(*list, agent_id);
        if (!agent)
            return agent_not_found(agent_id);
        stopped.info = agent->info();
        stopped.worktree_path = agent->worktree_path();
        stopped.workspace_path = agent->workspace_path();
        stopped.worktree_branch = agent->worktree_branch();
        stopped.git_status = agent->git_status();
        stopping.emplace(state.stopping_ids, agent_id);
        sessions = remove_agents_by_id(*list, agent_id);
        // Under the lock, so that concurrent spawns and stops leave the tooltip at the true count.
        update_tray_tooltip(host, list->size());
    }
    kill_sessions(sessions);
    stopped.info.state = AgentState::idle();
    {
        // An agent spawned under the same id while the old program was being stopped is listed
        // again and was announced by its own spawn; these events would take it off the page. Under
        // the list's lock, so that they cannot overtake that spawn's announcement either.
        auto list = state.agent_list.lock();
        if (!find_agent(*list, agent_id)) {
            if (auto payload = agent_info_to_json(stopped.info))
                host.emit("agent-state-changed", std::move(*payload));
            host.emit("agent-removed", Json {{"agent_id", agent_id}});
        }
    }
    return stopped;
}

}

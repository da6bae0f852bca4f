/*
 * Copies an agent's id, folder and base branch out of the locked agent list, for one agent by id
 * or for the list without merged and folderless ones. Both lookups go through target_of, so they
 * pick folder and base alike.
 */
#include "flows/agent_diff_targets.h"

#include "agent/agent_adapter.h"

namespace vorn {

namespace {

AgentDiffTarget target_of(AgentAdapter const& agent)
{
    AgentDiffTarget target;
    target.agent_id = agent.id();
    // The worktree wins when both paths are set. With neither, folder stays unset: the lookup by
    // id returns that target, the list drops it.
    if (auto const& worktree = agent.worktree_path())
        target.folder = worktree->string();
    else if (auto const& workspace = agent.workspace_path())
        target.folder = workspace->string();
    if (auto const& source = agent.source_branch())
        target.base = *source;
    return target;
}

}

Result<AgentDiffTarget> find_agent_diff_target(AppState& state, std::string const& agent_id)
{
    auto agents = state.agent_list.lock();
    for (auto const& agent : *agents)
        if (agent->id() == agent_id)
            return target_of(*agent);
    return AppError::message("Agent " + shown_argument(agent_id) + " not found");
}

std::vector<AgentDiffTarget> active_agent_diff_targets(AppState& state)
{
    std::vector<AgentDiffTarget> targets;
    auto agents = state.agent_list.lock();
    for (auto const& agent : *agents) {
        if (agent->git_status() == GitStatus::Merged)
            continue;
        auto target = target_of(*agent);
        if (target.folder)
            targets.push_back(std::move(target));
    }
    return targets;
}

}

/*
 * Forms the two ends of a git command on an agent: snapshot_git_agent and record_git_state each
 * take the agent list's lock for themselves and find the agent by id. Between them a command works
 * on the copy, so the agent may change or leave the list meanwhile. The branch check and the
 * repository lock use only values passed in and never touch the list.
 */
#include "flows/agent_git_frame.h"

#include "agent/agent_adapter.h"
#include "base/host.h"
#include "git_ops/default_branch.h"
#include "lifecycle/agent_registry.h"

namespace vorn {

namespace {

GitAgentSnapshot snapshot_of(AgentAdapter const& agent)
{
    GitAgentSnapshot copy;
    copy.id = agent.id();
    copy.name = agent.name();
    copy.type_name = std::string(agent.type_name());
    copy.workspace_path = agent.workspace_path();
    copy.worktree_path = agent.worktree_path();
    copy.source_branch = agent.source_branch();
    copy.worktree_branch = agent.worktree_branch();
    copy.git_status = agent.git_status();
    copy.pre_merge_hash = agent.pre_merge_hash();
    copy.merged_commit = agent.merged_commit();
    copy.restored_edits = agent.restored_edits();
    copy.merge_timestamp = agent.merge_timestamp();
    return copy;
}

}

Result<GitAgentSnapshot> snapshot_git_agent(AppState& state, std::string_view agent_id, RequiredFolder required)
{
    auto agents = state.agent_list.lock();
    auto agent = find_agent(*agents, agent_id);
    if (!agent)
        return AppError::message("Agent not found");
    // A workspace agent works in a worktree of its own inside its workspace. The agents that
    // resolve conflicts lack one of the two: their folder is the user's own checkout, where a
    // commit, an undo or an abort would land on the user's branch, conflict markers and all.
    bool missing = required == RequiredFolder::Workspace && (!agent->workspace_path() || !agent->worktree_path());
    if (missing)
        return AppError::message("Git operations require a workspace agent");
    return snapshot_of(*agent);
}

Result<void> require_agent_branches(GitAgentSnapshot const& agent)
{
    if (!agent.source_branch)
        return AppError::message("Source branch not set");
    if (!agent.worktree_branch)
        return AppError::message("Worktree branch not set");
    // Both values are known to be set here, which the dereferences need.
    TRY(check_branch_argument(*agent.source_branch));
    TRY(check_branch_argument(*agent.worktree_branch));
    return {};
}

RepoWriteLock lock_repository_for_write(AppState& state, std::optional<std::filesystem::path> const& workspace)
{
    // The other constructor dereferences its mutex, so no workspace must mean the default one,
    // whose holds() answers false.
    if (!workspace)
        return {};
    return RepoWriteLock(state.repo_locks.lock_for(workspace->string()));
}

void emit_git_status_changed(Host& host, AgentAdapter const& agent)
{
    // A record that cannot be turned into JSON sends no event; record_git_state still answers
    // true, which tells only that the agent was listed.
    if (auto payload = agent_info_to_json(agent.info()))
        host.emit("git-status-changed", std::move(*payload));
}

bool record_git_state(AppState& state, Host& host, std::string_view agent_id, GitStateChange const& change,
    std::function<void(AgentAdapter&)> const& announce)
{
    auto agents = state.agent_list.lock();
    auto agent = find_agent(*agents, agent_id);
    if (!agent)
        return false;
    if (change)
        change(*agent);
    // Emitted after the change so that the event carries the new state, and before announce so
    // that a command's further events follow it.
    emit_git_status_changed(host, *agent);
    if (announce)
        announce(*agent);
    return true;
}

}

#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "lifecycle/conflict_agents.h"

namespace vorn::commands {

namespace {

// Hands a merge that stopped on conflicts in an agent's workspace to a new agent of the same kind,
// working in that workspace folder. The conflicted agent itself is left as it is.
Result<Json> resolve_conflicts_with_agent(CommandContext& context, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto agent = TRY(snapshot_git_agent(context.state, agent_id, RequiredFolder::Workspace));
    TRY(require_agent_branches(agent));
    auto info = TRY(start_merge_agent(context.state, context.host,
        MergeAgentRequest {
            .type = parse_agent_type(agent.type_name).value_or(AgentType::ClaudeCode),
            .workspace = *agent.workspace_path,
            .branch = *agent.worktree_branch,
            .target = *agent.source_branch,
        }));
    return agent_info_response(std::move(info));
}

}

extern constexpr CommandSpec resolve_conflicts_with_agent_command {
    .name = "resolve_conflicts_with_agent",
    .run_on = RunOn::Worker,
    .handler = &resolve_conflicts_with_agent,
    .arguments = {"agentId"},
};

}

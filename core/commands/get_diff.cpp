/*
 * Compares the agent's working folder; an agent without a folder gives an empty change list, while
 * an unknown agent or a deleted worktree is an error.
 */
#include "commands/commands.h"
#include "flows/agent_diff_targets.h"

namespace vorn::commands {

namespace {

Result<Json> get_diff(CommandContext& context, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto target = TRY(find_agent_diff_target(context.state, agent_id));
    return to_json(TRY(agent_worktree_diff(target)));
}

}

extern constexpr CommandSpec get_diff_command {
    .name = "get_diff",
    .run_on = RunOn::Worker,
    .handler = &get_diff,
    .arguments = {"agentId"},
};

}

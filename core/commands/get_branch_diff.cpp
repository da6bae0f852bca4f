/*
 * Looks the agent up once to get a diff target, then compares its branch from that target alone;
 * an unknown id ends the call before any comparing.
 */
#include "commands/commands.h"
#include "flows/agent_diff_targets.h"

namespace vorn::commands {

namespace {

Result<Json> get_branch_diff(CommandContext& context, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto target = TRY(find_agent_diff_target(context.state, agent_id));
    return to_json(TRY(agent_branch_diff(target)));
}

}

extern constexpr CommandSpec get_branch_diff_command {
    .name = "get_branch_diff",
    .run_on = RunOn::Worker,
    .handler = &get_branch_diff,
    .arguments = {"agentId"},
};

}

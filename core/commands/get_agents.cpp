/*
 * Lists the agents as a JSON array in the order collect_agent_infos gives them; one agent that
 * cannot be converted fails the whole call.
 */
#include "commands/commands.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

Result<Json> get_agents(CommandContext& ctx, Args const&)
{
    auto reply = Json::array();
    for (auto const& info : collect_agent_infos(ctx.state))
        reply.push_back(TRY(agent_info_to_json(info)));
    return reply;
}

}

extern constexpr CommandSpec get_agents_command {
    .name = "get_agents",
    .run_on = RunOn::Worker,
    .handler = &get_agents,
    .arguments = {},
};

}

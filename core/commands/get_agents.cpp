#include "commands/commands.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

Result<Json> get_agents(CommandContext& ctx, Args const&)
{
    auto reply = Json::array();
    for (auto const& info : collect_agent_infos(ctx.state))
        reply.push_back(TRY(agent_info_to_json(info)));
    return reply;
}

}

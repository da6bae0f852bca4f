#include "app/app_state.h"
#include "commands/commands.h"
#include "lifecycle/chain_map.h"

namespace vorn::commands {

namespace {

Result<Json> get_chains(CommandContext& ctx, Args const&)
{
    auto links = ctx.state.chain_map.with([](ChainMap const& map) { return collect_chain_links(map); });
    // The reply goes out through the dispatcher's Json, whose keys are sorted; the page reads the
    // members by name. The session file keeps the declaration order (chain_link_to_json).
    auto reply = Json::array();
    for (auto const& link : links)
        reply.push_back(Json(TRY(chain_link_to_json(link))));
    return reply;
}

}

extern constexpr CommandSpec get_chains_command {
    .name = "get_chains",
    .run_on = RunOn::Worker,
    .handler = &get_chains,
    .arguments = {},
};

}

/*
 * Builds a SuccessorConfig from the arguments and registers it in the chain map under the
 * predecessor's id, answering with the id of the new chain. The arguments and the predecessor are
 * checked before the map is entered, so a call refused by those checks leaves it as it was.
 */
#include "app/app_state.h"
#include "commands/commands.h"
#include "lifecycle/agent_registry.h"
#include "lifecycle/chain_map.h"

namespace vorn::commands {

namespace {

// Registers a successor to start when the predecessor's program ends by itself.
Result<Json> define_chain(CommandContext& ctx, Args const& args)
{
    auto predecessor_id = TRY(args.text("predecessorId"));
    // An empty id is refused as such when the chain is registered.
    if (!predecessor_id.empty())
        TRY(require_listed_agent(ctx.state, predecessor_id));
    SuccessorConfig config;
    config.workspace = TRY(args.text("successorWorkspace"));
    config.instruction = TRY(args.text("successorInstruction"));
    config.name = TRY(args.text("successorName"));
    // When left out, the type stays at SuccessorConfig's own default; a given type that
    // parse_agent_type does not know ends the call instead of falling back to it.
    if (auto type_text = TRY(args.optional_text("successorAgentType"))) {
        auto type = parse_agent_type(*type_text);
        if (!type)
            return AppError::message("Unknown agent type: " + shown_argument(*type_text));
        config.agent_type = *type;
    }
    auto chain_id = TRY(ctx.state.chain_map.with(
        [&](ChainMap& map) { return register_chain(map, std::move(predecessor_id), std::move(config)); }));
    return Json(chain_id);
}

}

extern constexpr CommandSpec define_chain_command {
    .name = "define_chain",
    .run_on = RunOn::Worker,
    .handler = &define_chain,
    .arguments = {"predecessorId", "successorWorkspace", "successorInstruction", "successorName", "successorAgentType"},
};

}

/*
 * Passes a new terminal size from the page on to an agent's terminal. The id and both dimensions
 * are required, and nothing is resized unless all three were read.
 */
#include "commands/commands.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

Result<Json> resize_pty(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto cols = TRY(args.u16("cols"));
    auto rows = TRY(args.u16("rows"));
    // A zero isn't filtered out here, as spawn_agent does with its sizes.
    TRY(resize_agent(ctx.state, agent_id, cols, rows));
    return Json(nullptr);
}

}

extern constexpr CommandSpec resize_pty_command {
    .name = "resize_pty",
    .run_on = RunOn::Worker,
    .handler = &resize_pty,
    .arguments = {"agentId", "cols", "rows"},
};

}

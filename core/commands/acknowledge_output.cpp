#include "base/host.h"
#include "commands/commands.h"

namespace vorn::commands {

namespace {

// The page took terminal output: {"characters": {<agent, shell or run id>: count, ...}}, the
// UTF-16 length of the output events' texts it has written or stored since its last call. Ids
// without a live session are ignored: their output no longer waits for anyone.
Result<Json> acknowledge_output(CommandContext& ctx, Args const& args)
{
    auto characters = TRY(args.count_map("characters"));
    for (auto const& [id, count] : characters)
        ctx.host.output_gate().acknowledge(id, count);
    return Json(nullptr);
}

}

extern constexpr CommandSpec acknowledge_output_command {
    .name = "acknowledge_output",
    .run_on = RunOn::AtOnce,
    .handler = &acknowledge_output,
    .arguments = {"characters"},
};

}

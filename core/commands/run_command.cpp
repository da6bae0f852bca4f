#include "commands/commands.h"
#include "run/runs.h"

namespace vorn::commands {

namespace {

Result<Json> run_command(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto command = TRY(args.text("command"));
    auto cwd = TRY(args.text("cwd"));
    return Json(TRY(start_run(ctx.state, ctx.host, agent_id, command, cwd)));
}

}

extern constexpr CommandSpec run_command_command {
    .name = "run_command",
    .run_on = RunOn::Worker,
    .handler = &run_command,
    .arguments = {"agentId", "command", "cwd"},
};

}

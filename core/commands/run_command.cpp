#include "commands/commands.h"
#include "lifecycle/agent_registry.h"
#include "run/runs.h"

namespace vorn::commands {

namespace {

Result<Json> run_command(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto command = TRY(args.text("command"));
    auto cwd = TRY(args.text("cwd"));
    // A run belongs to a listed agent: its id names the run's owner in every event.
    TRY(require_listed_agent(ctx.state, agent_id));
    return Json(TRY(start_run(ctx.state.process_table, ctx.state.run_records, ctx.host, agent_id, command, cwd)));
}

}

extern constexpr CommandSpec run_command_command {
    .name = "run_command",
    .run_on = RunOn::Worker,
    .handler = &run_command,
    .arguments = {"agentId", "command", "cwd"},
};

}

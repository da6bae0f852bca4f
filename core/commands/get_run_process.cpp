/*
 * Passes the agent's id to run_of_agent and returns its result unchanged, be it a reply or an
 * error.
 */
#include "commands/commands.h"
#include "run/runs.h"

namespace vorn::commands {

namespace {

Result<Json> get_run_process(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    return run_of_agent(ctx.state, agent_id);
}

}

extern constexpr CommandSpec get_run_process_command {
    .name = "get_run_process",
    .run_on = RunOn::Worker,
    .handler = &get_run_process,
    .arguments = {"agentId"},
};

}

#include "commands/commands.h"
#include "lifecycle/agent_stop.h"

namespace vorn::commands {

namespace {

// Ends the agent's runs and program and drops it from the list; its worktree, branch or scratch
// folder stay for a later resume.
Result<Json> stop_agent(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    stop_agent_runs(ctx.state, agent_id);
    TRY(stop_agent_session(ctx.state, ctx.host, agent_id));
    return Json(nullptr);
}

}

extern constexpr CommandSpec stop_agent_command {
    .name = "stop_agent",
    .run_on = RunOn::Worker,
    .handler = &stop_agent,
    .arguments = {"agentId"},
};

}

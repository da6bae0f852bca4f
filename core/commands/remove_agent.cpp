#include "commands/commands.h"
#include "lifecycle/agent_files.h"
#include "lifecycle/agent_stop.h"

namespace vorn::commands {

// As stop_agent, then deletes what the agent worked in (only Vorn's own folders; failures are
// logged, never reported).
Result<Json> remove_agent(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    stop_agent_runs(ctx.state, agent_id);
    auto stopped = TRY(stop_agent_session(ctx.state, ctx.host, agent_id));
    remove_agent_files(stopped);
    return Json(nullptr);
}

}

#include "commands/commands.h"
#include "lifecycle/agent_files.h"
#include "lifecycle/agent_stop.h"

namespace vorn::commands {

// As stop_agent, then deletes what the agent worked in (only Vorn's own folders). What could not be
// deleted is reported, after the agent is out of the list all the same.
Result<Json> remove_agent(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    stop_agent_runs(ctx.state, agent_id);
    auto stopped = TRY(stop_agent_session(ctx.state, ctx.host, agent_id));
    TRY(remove_agent_files(stopped));
    return Json(nullptr);
}

}

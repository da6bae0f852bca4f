#include "commands/commands.h"
#include "run/runs.h"

namespace vorn::commands {

Result<Json> get_run_process(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    return run_of_agent(ctx.state.process_table, agent_id);
}

}

#include "commands/commands.h"
#include "run/runs.h"

namespace vorn::commands {

Result<Json> stop_run(CommandContext& ctx, Args const& args)
{
    auto run_id = TRY(args.text("runId"));
    TRY(vorn::stop_run(ctx.state.process_table, run_id));
    return Json(nullptr);
}

}

/*
 * Stops one run by its own id, with no agent named. An error from the stop is passed on, and
 * otherwise null is answered.
 */
#include "commands/commands.h"
#include "run/runs.h"

namespace vorn::commands {

namespace {

Result<Json> stop_run(CommandContext& ctx, Args const& args)
{
    auto run_id = TRY(args.text("runId"));
    TRY(vorn::stop_run(ctx.state, run_id));
    return Json(nullptr);
}

}

extern constexpr CommandSpec stop_run_command {
    .name = "stop_run",
    .run_on = RunOn::Worker,
    .handler = &stop_run,
    .arguments = {"runId"},
};

}

#include "app/app_state.h"
#include "base/host.h"
#include "commands/commands.h"
#include "flows/exit_cleanup.h"

namespace vorn::commands {

namespace {

// Kills every shell and run the core owns, then ends the program with status 0. Agents are
// stopped (or not) by the page's close flow before it calls this; no chained successor may start
// while the program goes down.
Result<Json> exit_app(CommandContext& ctx, Args const&)
{
    stop_shells_and_runs_for_exit(ctx.state);
    ctx.host.request_exit(0);
    return Json(nullptr);
}

}

extern constexpr CommandSpec exit_app_command {
    .name = "exit_app",
    .run_on = RunOn::Worker,
    .handler = &exit_app,
    .arguments = {},
};

}

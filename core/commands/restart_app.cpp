#include "app/app_state.h"
#include "base/host.h"
#include "commands/commands.h"
#include "flows/exit_cleanup.h"
#include "updater/restart.h"

namespace vorn::commands {

namespace {

// Ends every shell and run as exit_app does, then starts the installed program (an update put in
// place runs now) in this process. Answers only when the restart failed; nothing is stopped
// unless the program to start is there to be started.
Result<Json> restart_app(CommandContext& ctx, Args const&)
{
    // After an install the running program's own file went with the old installation.
    auto installed = ctx.state.updater.installed_program();
    auto program = installed ? *installed : TRY(program_to_restart());
    TRY(check_startable(program));
    stop_shells_and_runs_for_exit(ctx.state);
    TRY(ctx.host.restart_program(program));
    return Json(nullptr);
}

}

extern constexpr CommandSpec restart_app_command {
    .name = "restart_app",
    .run_on = RunOn::Worker,
    .handler = &restart_app,
    .arguments = {},
};

}

#include "app/host.h"
#include "commands/commands.h"
#include "commands/exit_cleanup.h"
#include "updater/restart.h"

namespace vorn::commands {

// Ends every shell and run as exit_app does, then starts the installed program (an update put in
// place runs now) in this process. Answers only when the restart failed.
Result<Json> restart_app(CommandContext& ctx, Args const&)
{
    auto program = TRY(program_to_restart());
    stop_shells_and_runs_for_exit(ctx.state);
    TRY(ctx.host.restart_program(program));
    return Json(nullptr);
}

}

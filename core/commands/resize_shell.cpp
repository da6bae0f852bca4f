/*
 * Passes a new terminal size from the page on to an open shell, found by its id. Unlike in
 * spawn_shell, both dimensions are required.
 */
#include "commands/commands.h"
#include "lifecycle/shell_session.h"

namespace vorn::commands {

namespace {

Result<Json> resize_shell(CommandContext& ctx, Args const& args)
{
    auto shell_id = TRY(args.text("shellId"));
    auto cols = TRY(args.u16("cols"));
    auto rows = TRY(args.u16("rows"));
    // Without the qualifier the name would also find this handler, which takes other arguments.
    TRY(vorn::resize_shell(ctx.state, shell_id, cols, rows));
    return Json(nullptr);
}

}

extern constexpr CommandSpec resize_shell_command {
    .name = "resize_shell",
    .run_on = RunOn::Worker,
    .handler = &resize_shell,
    .arguments = {"shellId", "cols", "rows"},
};

}

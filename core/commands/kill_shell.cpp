/*
 * Ends the shell session named by its id and answers null, or the error met.
 */
#include "commands/commands.h"
#include "lifecycle/shell_session.h"

namespace vorn::commands {

namespace {

Result<Json> kill_shell(CommandContext& ctx, Args const& args)
{
    auto shell_id = TRY(args.text("shellId"));
    // Unqualified, this name would find the handler itself.
    TRY(vorn::kill_shell(ctx.state, shell_id));
    return Json(nullptr);
}

}

extern constexpr CommandSpec kill_shell_command {
    .name = "kill_shell",
    .run_on = RunOn::Worker,
    .handler = &kill_shell,
    .arguments = {"shellId"},
};

}

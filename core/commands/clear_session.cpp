/*
 * Clears the session held by the session manager.
 */
#include "app/app_state.h"
#include "commands/commands.h"

namespace vorn::commands {

namespace {

Result<Json> clear_session(CommandContext& ctx, Args const&)
{
    // A failed clear reaches the page as an error, so null means it succeeded.
    TRY(ctx.state.session_manager.clear());
    return Json(nullptr);
}

}

extern constexpr CommandSpec clear_session_command {
    .name = "clear_session",
    .run_on = RunOn::Worker,
    .handler = &clear_session,
    .arguments = {},
};

}

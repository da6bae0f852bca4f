#include "app/app_state.h"
#include "commands/commands.h"

namespace vorn::commands {

namespace {

// Drops the pending update and whatever of it was downloaded.
Result<Json> release_update(CommandContext& ctx, Args const&)
{
    ctx.state.updater.release();
    return Json(nullptr);
}

}

extern constexpr CommandSpec release_update_command {
    .name = "release_update",
    .run_on = RunOn::Worker,
    .handler = &release_update,
    .arguments = {},
};

}

#include "app/app_state.h"
#include "commands/commands.h"

namespace vorn::commands {

// Drops the pending update and whatever of it was downloaded.
Result<Json> release_update(CommandContext& ctx, Args const&)
{
    ctx.state.updater.release();
    return Json(nullptr);
}

}

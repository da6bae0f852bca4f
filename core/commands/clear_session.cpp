#include "app/app_state.h"
#include "commands/commands.h"

namespace vorn::commands {

Result<Json> clear_session(CommandContext& ctx, Args const&)
{
    TRY(ctx.state.session_manager.clear());
    return Json(nullptr);
}

}

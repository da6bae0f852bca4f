#include "app/app_state.h"
#include "commands/commands.h"

namespace vorn::commands {

// The saved session, for the page to resume; nothing is started or registered here.
Result<Json> restore_session(CommandContext& ctx, Args const&)
{
    auto session = TRY(ctx.state.session_manager.load());
    return Json(TRY(session_to_json(session)));
}

}

#include "app/app_state.h"
#include "commands/commands.h"
#include "commands/merge_stash_settle.h"

namespace vorn::commands {

// The saved session, for the page to resume; nothing is started or registered here. The page asks
// once it listens to events, so what start-up found about stashed changes is told now.
Result<Json> restore_session(CommandContext& ctx, Args const&)
{
    announce_merge_stash_reports(ctx.state, ctx.host);
    auto session = TRY(ctx.state.session_manager.load());
    return Json(TRY(session_to_json(session)));
}

}

#include "app/app_state.h"
#include "commands/commands.h"
#include "session/agent_snapshot.h"

namespace vorn::commands {

namespace {

// What a save would write now, without titles or terminal contents; nothing is written.
Result<Json> get_session_state(CommandContext& ctx, Args const&)
{
    auto snapshot = take_session_snapshot(ctx.state, {}, {});
    SessionData session {std::move(snapshot.agents), std::move(snapshot.chains), session_time_text(now_utc())};
    return Json(TRY(session_to_json(session)));
}

}

extern constexpr CommandSpec get_session_state_command {
    .name = "get_session_state",
    .run_on = RunOn::Worker,
    .handler = &get_session_state,
    .arguments = {},
};

}

/*
 * Saves the session at the page's request. The page may send titles and buffers; they are joined
 * with the application state into one snapshot, which the session manager then saves. Null is
 * answered only once that save has succeeded.
 */
#include "app/app_state.h"
#include "commands/commands.h"
#include "session/agent_snapshot.h"

namespace vorn::commands {

namespace {

// Saves every listed agent with the page's titles and terminal contents, and every chain link.
Result<Json> persist_session(CommandContext& ctx, Args const& args)
{
    // A map that is left out counts as empty, so the agents are saved even when the page sends
    // neither.
    auto titles = TRY(args.optional_text_map("titles")).value_or(AgentTitles {});
    auto buffers = TRY(args.optional_text_list_map("buffers")).value_or(AgentBuffers {});
    auto snapshot = take_session_snapshot(ctx.state, titles, buffers);
    // The agents and chains are moved out here, so the snapshot must not be read after this call.
    TRY(ctx.state.session_manager.save(std::move(snapshot.agents), std::move(snapshot.chains), snapshot.number));
    return Json(nullptr);
}

}

extern constexpr CommandSpec persist_session_command {
    .name = "persist_session",
    .run_on = RunOn::Worker,
    .handler = &persist_session,
    .arguments = {"titles", "buffers"},
    .releases_memory = true,
};

}

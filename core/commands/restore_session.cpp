#include "app/app_state.h"
#include "commands/commands.h"
#include "flows/merge_stash_settle.h"
#include "lifecycle/agent_registry.h"

namespace vorn::commands {

namespace {

// The saved session, for the page to resume; nothing is started or registered here. The saved
// agents that are not listed are kept in the session until each is resumed or removed, so that no
// save drops an agent whose resume failed or has not happened yet. The page asks once it listens
// to events, so what start-up found about stashed changes is told now.
Result<Json> restore_session(CommandContext& ctx, Args const&)
{
    announce_merge_stash_reports(ctx.state, ctx.host);
    auto session = TRY(ctx.state.session_manager.load());
    auto answer = Json(TRY(session_to_json(session)));
    std::vector<PersistedAgent> not_listed;
    {
        auto list = ctx.state.agent_list.lock();
        for (auto& saved : session.agents)
            if (!find_agent(*list, saved.info.id))
                not_listed.push_back(std::move(saved));
    }
    ctx.state.session_manager.hold_saved_agents(std::move(not_listed));
    return answer;
}

}

extern constexpr CommandSpec restore_session_command {
    .name = "restore_session",
    .run_on = RunOn::Worker,
    .handler = &restore_session,
    .arguments = {},
    .releases_memory = true,
};

}

#include "app/app_state.h"
#include "app/host.h"
#include "commands/commands.h"

namespace vorn::commands {

// Kills every shell and run the core owns, then ends the program with status 0. Agents are
// stopped (or not) by the page's close flow before it calls this.
Result<Json> exit_app(CommandContext& ctx, Args const&)
{
    {
        auto table = ctx.state.process_table.lock();
        auto entries = std::move(*table);
        table->clear();
        for (auto& [id, entry] : entries)
            entry->kill();
    }
    ctx.host.request_exit(0);
    return Json(nullptr);
}

}

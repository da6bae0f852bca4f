#include "app/app_state.h"
#include "app/host.h"
#include "base/each_together.h"
#include "commands/commands.h"
#include "lifecycle/spawn_requests.h"

namespace vorn::commands {

// Kills every shell and run the core owns, then ends the program with status 0. Agents are
// stopped (or not) by the page's close flow before it calls this; no chained successor may start
// while the program goes down.
Result<Json> exit_app(CommandContext& ctx, Args const&)
{
    stop_spawn_requests(ctx.state);
    std::vector<std::shared_ptr<ProcessEntry>> entries;
    {
        auto table = ctx.state.process_table.lock();
        for (auto& [id, entry] : *table)
            entries.push_back(std::move(entry));
        table->clear();
    }
    // Together, and outside the table's lock: each may take up to about 2 s.
    for_each_together(entries, [](std::shared_ptr<ProcessEntry> const& entry) { entry->kill(); });
    ctx.host.request_exit(0);
    return Json(nullptr);
}

}

#include "commands/exit_cleanup.h"

#include "app/app_state.h"
#include "base/each_together.h"
#include "lifecycle/spawn_requests.h"

namespace vorn::commands {

void stop_shells_and_runs_for_exit(AppState& state)
{
    stop_spawn_requests(state);
    // A downloaded update that is not installed by now never will be: its folder goes.
    state.updater.release();
    std::vector<std::shared_ptr<ProcessEntry>> entries;
    {
        auto table = state.process_table.lock();
        for (auto& [id, entry] : *table)
            entries.push_back(std::move(entry));
        table->clear();
    }
    // Together, and outside the table's lock: each may take up to about 2 s.
    for_each_together(entries, [](std::shared_ptr<ProcessEntry> const& entry) { entry->kill(); });
}

}

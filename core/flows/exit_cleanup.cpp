#include "flows/exit_cleanup.h"

#include "app/app_state.h"
#include "base/each_together.h"
#include "base/log.h"
#include "lifecycle/spawn_requests.h"

namespace vorn {

void stop_shells_and_runs_for_exit(AppState& state)
{
    // A merge moving the user's changes is let finish; one that does not within the limit has
    // written down where the changes are, and the next start brings them home.
    if (!state.merge_stashes.wait_for_running_merges(merge_exit_wait))
        log_warn("vorn_lib", "A merge was still running when the program ended; the next start brings the changes it put aside home");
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

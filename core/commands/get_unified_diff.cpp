#include "commands/agent_diff_targets.h"
#include "commands/commands.h"
#include "commands/merge_stash_settle.h"

namespace vorn::commands {

namespace {

// The page's refresh of the agents' changes; also the moment a merge that has ended since brings
// the user's stashed changes home.
Result<Json> get_unified_diff(CommandContext& context, Args const&)
{
    settle_recorded_workspaces(context.state, context.host);
    announce_merge_stash_reports(context.state, context.host);
    auto targets = active_agent_diff_targets(context.state);
    Json records = Json::array();
    for (auto const& record : unified_diffs(targets))
        records.push_back(to_json(record));
    return records;
}

}

extern constexpr CommandSpec get_unified_diff_command {
    .name = "get_unified_diff",
    .run_on = RunOn::Worker,
    .handler = &get_unified_diff,
    .arguments = {},
};

}

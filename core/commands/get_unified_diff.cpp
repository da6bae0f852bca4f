#include "commands/commands.h"
#include "flows/agent_diff_targets.h"
#include "flows/merge_stash_settle.h"

namespace vorn::commands {

namespace {

// The page's refresh of the agents' changes; also the moment a merge that has ended since brings
// the user's stashed changes home. With an agent id, only that agent's record (none when it is not
// an active agent): the page's frequent look at the agent it shows, which costs one worktree's
// reads whatever the number of agents.
Result<Json> get_unified_diff(CommandContext& context, Args const& args)
{
    auto only = TRY(args.optional_text("agentId"));
    settle_recorded_workspaces(context.state, context.host);
    announce_merge_stash_reports(context.state, context.host);
    auto targets = active_agent_diff_targets(context.state);
    if (only)
        std::erase_if(targets, [&](AgentDiffTarget const& target) { return target.agent_id != *only; });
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
    .arguments = {"agentId"},
};

}

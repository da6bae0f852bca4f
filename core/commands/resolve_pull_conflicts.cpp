#include "agent/agent_info.h"
#include "commands/commands.h"
#include "lifecycle/conflict_agents.h"

namespace vorn::commands {

namespace {

// Hands the conflicts a pull left in a workspace to a new agent working in that folder. No lock:
// the status is only read to name the files.
Result<Json> resolve_pull_conflicts(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto info = TRY(start_pull_conflict_resolver(context.state, context.host, workspace_path));
    return agent_info_response(std::move(info));
}

}

extern constexpr CommandSpec resolve_pull_conflicts_command {
    .name = "resolve_pull_conflicts",
    .run_on = RunOn::Worker,
    .handler = &resolve_pull_conflicts,
    .arguments = {"workspacePath"},
};

}

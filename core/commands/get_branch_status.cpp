/*
 * Reports how a workspace's branch stands against its remote; repo_locks goes along because the
 * query reads under the repository's lock and waits for a writer.
 */
#include "app/app_state.h"
#include "commands/commands.h"
#include "git_ops/branch_status.h"

namespace vorn::commands {

namespace {

Result<Json> get_branch_status(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    return to_json(TRY(branch_status(context.state.repo_locks, workspace_path)));
}

}

extern constexpr CommandSpec get_branch_status_command {
    .name = "get_branch_status",
    .run_on = RunOn::Worker,
    .handler = &get_branch_status,
    .arguments = {"workspacePath"},
};

}

/*
 * Lists the remote branches of a workspace folder as JSON; a bad folder or a failed listing
 * becomes the command's error.
 */
#include "app/app_state.h"
#include "commands/commands.h"
#include "git_ops/branch_status.h"

namespace vorn::commands {

namespace {

Result<Json> list_branches(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    // The listing gets the app's shared repository locks.
    return Json(TRY(list_remote_branches(context.state.repo_locks, workspace_path)));
}

}

extern constexpr CommandSpec list_branches_command {
    .name = "list_branches",
    .run_on = RunOn::Worker,
    .handler = &list_branches,
    .arguments = {"workspacePath"},
};

}

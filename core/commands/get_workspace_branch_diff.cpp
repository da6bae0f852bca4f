/*
 * Works in two steps: the range to compare is chosen from the workspace and the optional target
 * branch, then the changes in it are read. A branch refused by the first step never reaches the
 * second.
 */
#include "commands/commands.h"
#include "git_ops/remote_branch_diff.h"

namespace vorn::commands {

namespace {

Result<Json> get_workspace_branch_diff(CommandContext&, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto target_branch = TRY(args.optional_text("targetBranch"));
    auto range = TRY(choose_remote_branch_range(workspace_path, target_branch));
    return to_json(TRY(remote_branch_changes(workspace_path, range)));
}

}

extern constexpr CommandSpec get_workspace_branch_diff_command {
    .name = "get_workspace_branch_diff",
    .run_on = RunOn::Worker,
    .handler = &get_workspace_branch_diff,
    .arguments = {"workspacePath", "targetBranch"},
};

}

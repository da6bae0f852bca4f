/*
 * Answers with the name of the workspace's default branch as a bare JSON string; a folder that
 * does not exist gives an error, not a fallback name.
 */
#include "commands/commands.h"
#include "git_ops/default_branch.h"

namespace vorn::commands {

namespace {

Result<Json> get_default_branch(CommandContext&, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    return Json(TRY(resolve_default_branch(workspace_path)));
}

}

extern constexpr CommandSpec get_default_branch_command {
    .name = "get_default_branch",
    .run_on = RunOn::Worker,
    .handler = &get_default_branch,
    .arguments = {"workspacePath"},
};

}

#include "app/app_state.h"
#include "commands/commands.h"
#include "git_ops/branch_status.h"

namespace vorn::commands {

Result<Json> list_branches(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    return Json(TRY(list_remote_branches(context.state.repo_locks, workspace_path)));
}

}

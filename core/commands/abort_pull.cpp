#include "app/app_state.h"
#include "commands/commands.h"
#include "git_ops/pull.h"

namespace vorn::commands {

Result<Json> abort_pull(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    TRY(vorn::abort_pull(context.state.repo_locks, workspace_path));
    return Json(nullptr);
}

}

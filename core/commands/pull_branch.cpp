#include "app/app_state.h"
#include "commands/commands.h"
#include "git_ops/pull.h"

namespace vorn::commands {

Result<Json> pull_branch(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    return to_json(TRY(pull_workspace(context.state.repo_locks, workspace_path)));
}

}

#include "app/app_state.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_abort_answer.h"
#include "git_ops/pull.h"

namespace vorn::commands {

namespace {

// Gives up the pull (or merge) in progress in the folder and puts back the user's changes that a
// merge stopped there had put aside.
Result<Json> abort_pull(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto repository = lock_repository_for_write(context.state, std::filesystem::path(workspace_path));
    TRY(abort_pull_in_progress(workspace_path));
    return answer_after_abort(context.state, context.host, workspace_path);
}

}

extern constexpr CommandSpec abort_pull_command {
    .name = "abort_pull",
    .run_on = RunOn::Worker,
    .handler = &abort_pull,
    .arguments = {"workspacePath"},
};

}

/*
 * Creates a pull request for a workspace folder. Each TRY returns at the first bad argument, so
 * the repository work starts only once all four are read; it is given the shared repo_locks, and
 * body may be left out.
 */
#include "app/app_state.h"
#include "commands/commands.h"
#include "git_ops/workspace_pull_request.h"

namespace vorn::commands {

namespace {

Result<Json> create_workspace_pr(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto target_branch = TRY(args.text("targetBranch"));
    auto title = TRY(args.text("title"));
    auto body = TRY(args.optional_text("body"));
    return to_json(TRY(create_workspace_pull_request(context.state.repo_locks, workspace_path, target_branch, title, body)));
}

}

extern constexpr CommandSpec create_workspace_pr_command {
    .name = "create_workspace_pr",
    .run_on = RunOn::Worker,
    .handler = &create_workspace_pr,
    .arguments = {"workspacePath", "targetBranch", "title", "body"},
};

}

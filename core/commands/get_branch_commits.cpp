/*
 * Lists a workspace's commits ahead of and behind a target branch; an absent or null targetBranch
 * is passed on as such, which leaves the choice to list_branch_commits.
 */
#include "commands/commands.h"
#include "git_ops/commit_history.h"

namespace vorn::commands {

namespace {

Result<Json> get_branch_commits(CommandContext&, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto target_branch = TRY(args.optional_text("targetBranch"));
    return to_json(TRY(list_branch_commits(workspace_path, target_branch)));
}

}

extern constexpr CommandSpec get_branch_commits_command {
    .name = "get_branch_commits",
    .run_on = RunOn::Worker,
    .handler = &get_branch_commits,
    .arguments = {"workspacePath", "targetBranch"},
};

}

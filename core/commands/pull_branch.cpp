/*
 * Pulls a workspace's branch and answers the outcome as JSON. Merge stashes are settled and their
 * reports announced first, and a workspace in the middle of a merge is refused before the pull
 * starts.
 */
#include "app/app_state.h"
#include "commands/commands.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/merge_abort.h"
#include "git_ops/pull.h"

namespace vorn::commands {

namespace {

Result<Json> pull_branch(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    settle_merge_stashes(context.state, context.host, workspace_path);
    announce_merge_stash_reports(context.state, context.host);
    TRY(refuse_while_merging(workspace_path));
    // The handler holds no lock of its own, unlike push_branch: the pull is handed the lock table
    // instead.
    return to_json(TRY(pull_workspace(context.state.repo_locks, workspace_path)));
}

}

extern constexpr CommandSpec pull_branch_command {
    .name = "pull_branch",
    .run_on = RunOn::Worker,
    .handler = &pull_branch,
    .arguments = {"workspacePath"},
};

}

#include "app/app_state.h"
#include "base/host.h"
#include "commands/commands.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/push.h"

#include <mutex>
#include <shared_mutex>

namespace vorn::commands {

namespace {

// Pushes a workspace's branch with its upstream set, under the repository's write lock, and
// announces a push that went through with "push-completed" before the lock is let go.
Result<Json> push_branch(CommandContext& context, Args const& args)
{
    auto workspace_path = TRY(args.folder("workspacePath"));
    auto branch = TRY(args.optional_text("branch"));
    auto remote = TRY(args.optional_text("remote"));

    auto lock = context.state.repo_locks.lock_for(workspace_path);
    std::unique_lock guard(*lock);
    settle_merge_stashes_before_command(context.state, context.host, workspace_path);
    auto result = TRY(push_with_upstream(workspace_path, std::move(branch), std::move(remote)));
    if (result.success)
        context.host.emit("push-completed", Json {{"branch", result.branch}, {"remote", result.remote}});
    return to_json(result);
}

}

extern constexpr CommandSpec push_branch_command {
    .name = "push_branch",
    .run_on = RunOn::Worker,
    .handler = &push_branch,
    .arguments = {"workspacePath", "branch", "remote"},
};

}

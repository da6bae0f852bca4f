/*
 * Undoes an agent's latest commit in its worktree and then clears the status and hash recorded for
 * it. The git work is done under the repository's write lock, and the record changes only after
 * the undo succeeded, so a failed undo leaves it as it was.
 */
#include "agent/agent_adapter.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/worktree_ops.h"

namespace vorn::commands {

namespace {

// Takes back the latest commit of the agent's branch, keeping its changes in the worktree.
Result<Json> undo_last_commit(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto expected_hash = TRY(args.optional_text("expectedHash"));

    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    // Held until the handler returns, so settling, undoing and recording happen as one step for
    // others that take this lock.
    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);
    settle_merge_stashes_before_command(ctx.state, ctx.host, *agent.workspace_path);
    TRY(undo_worktree_commit(*agent.worktree_path, expected_hash, agent.source_branch));
    // Whether the agent was still listed is not checked: the commit is already undone, so null is
    // answered either way.
    record_git_state(ctx.state, ctx.host, agent_id, [](AgentAdapter& listed) {
        listed.set_git_status(GitStatus::None);
        listed.set_commit_hash(std::nullopt);
    });
    return Json(nullptr);
}

}

extern constexpr CommandSpec undo_last_commit_command {
    .name = "undo_last_commit",
    .run_on = RunOn::Worker,
    .handler = &undo_last_commit,
    .arguments = {"agentId", "expectedHash"},
};

}

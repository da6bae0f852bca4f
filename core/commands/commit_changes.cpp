/*
 * Turns one call from the page into one git commit in an agent's worktree. Arguments and agent are
 * checked first, so a bad call ends without waiting for the repository. Under the write lock,
 * merge stashes are settled, the branch is checked and the commit is made; the agent's record then
 * follows what git did.
 */
#include "agent/agent_adapter.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/worktree_branch.h"
#include "git_ops/worktree_ops.h"

namespace vorn::commands {

namespace {

// Commits the agent's worktree (everything, or the given paths) with the given or the default
// message and records the new commit on the agent.
Result<Json> commit_changes(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto message = TRY(args.optional_text("message"));
    auto files = TRY(args.optional_text_list("files"));

    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    // Held until the handler returns, so no other holder of this lock can write between the branch
    // check, the commit and the record.
    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);
    settle_merge_stashes_before_command(ctx.state, ctx.host, *agent.workspace_path);
    if (agent.worktree_branch)
        TRY(require_worktree_on_branch(*agent.worktree_path, *agent.worktree_branch));
    auto result = TRY(commit_worktree(*agent.worktree_path, message, files));
    // Finds the agent again by id: one removed during the commit gets no event, but the answer is
    // still returned.
    record_git_state(ctx.state, ctx.host, agent_id, [&](AgentAdapter& listed) {
        listed.set_git_status(GitStatus::Committed);
        listed.set_commit_hash(result.hash);
    });
    return to_json(result);
}

}

extern constexpr CommandSpec commit_changes_command {
    .name = "commit_changes",
    .run_on = RunOn::Worker,
    .handler = &commit_changes,
    .arguments = {"agentId", "message", "files"},
};

}

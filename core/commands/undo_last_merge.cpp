#include "agent/agent_adapter.h"
#include "commands/agent_git_frame.h"
#include "commands/commands.h"
#include "commands/merge_records.h"
#include "git_ops/git_runner.h"

namespace vorn::commands {

namespace {

constexpr uint64_t undo_window_seconds = 30;

// The undo resets the target branch hard: it is refused unless the workspace still stands exactly
// where the merge left it, so nothing made since the merge is taken back with it.
Result<void> check_workspace_unchanged(GitAgentSnapshot const& agent)
{
    auto const& workspace = *agent.workspace_path;
    if (!agent.source_branch)
        return AppError::message("Source branch not set");
    if (!agent.merged_commit)
        return AppError::message("No merged commit recorded, aborting undo");
    auto branch = run_git(workspace, {"symbolic-ref", "--quiet", "--short", "HEAD"});
    if (!branch || *branch != *agent.source_branch)
        return AppError::message("The workspace is no longer on " + *agent.source_branch + ", aborting undo");
    auto head = TRY(run_git(workspace, {"rev-parse", "HEAD"}));
    if (head != *agent.merged_commit)
        return AppError::message(*agent.source_branch + " has changed since the merge, aborting undo");
    if (!TRY(run_git(workspace, {"status", "--porcelain"})).empty())
        return AppError::message("The workspace has uncommitted changes, aborting undo");
    return {};
}

}

// Takes back the agent's last merge within 30 seconds: the target branch is reset to its commit
// before the merge and the agent is Committed again.
Result<Json> undo_last_merge(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    if (!agent.pre_merge_hash)
        return AppError::message("No pre-merge state recorded");
    if (!agent.merge_timestamp)
        return AppError::message("No merge timestamp recorded");
    if (unix_seconds_now() - *agent.merge_timestamp > undo_window_seconds)
        return AppError::message("Undo window expired (30 seconds)");

    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);
    TRY(check_workspace_unchanged(agent));
    TRY(run_git(*agent.workspace_path, {"reset", "--hard", *agent.pre_merge_hash}));
    record_git_state(ctx.state, ctx.host, agent_id, [](AgentAdapter& listed) {
        listed.set_git_status(GitStatus::Committed);
        listed.set_pre_merge_hash(std::nullopt);
        listed.set_merge_timestamp(std::nullopt);
        listed.set_merged_commit(std::nullopt);
    });
    return Json(nullptr);
}

}

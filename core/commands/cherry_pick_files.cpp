#include "agent/agent_adapter.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/cherry_pick.h"
#include "git_ops/merge_abort.h"

namespace vorn::commands {

namespace {

// Commits the agent's versions of the named files onto its source branch in the workspace, and
// nothing else the user may have staged there; refuses to overwrite the user's uncommitted work.
Result<Json> cherry_pick_files(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto files = TRY(args.text_list("files"));
    auto message = TRY(args.optional_text("message"));

    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    TRY(require_agent_branches(agent));
    if (files.empty())
        return AppError::message("No files to cherry-pick");

    auto count = files.size();
    CherryPick pick {
        .source_branch = *agent.source_branch,
        .agent_branch = *agent.worktree_branch,
        .files = std::move(files),
        .message = message && !message->empty() ? *message : "Cherry-pick " + std::to_string(count) + " files",
    };
    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);
    // Changes a merge put aside come home first, so the check for uncommitted changes sees them.
    settle_merge_stashes_before_command(ctx.state, ctx.host, *agent.workspace_path);
    TRY(refuse_while_merging(*agent.workspace_path));
    auto result = TRY(cherry_pick_files_into(*agent.workspace_path, pick));

    record_git_state(ctx.state, ctx.host, agent_id, [&](AgentAdapter& listed) {
        listed.set_git_status(GitStatus::Committed);
        listed.set_commit_hash(result.hash);
    });
    return to_json(result);
}

}

extern constexpr CommandSpec cherry_pick_files_command {
    .name = "cherry_pick_files",
    .run_on = RunOn::Worker,
    .handler = &cherry_pick_files,
    .arguments = {"agentId", "files", "message"},
};

}

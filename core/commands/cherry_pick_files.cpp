#include "agent/agent_adapter.h"
#include "commands/agent_git_frame.h"
#include "commands/commands.h"
#include "git_ops/git_runner.h"
#include "git_ops/worktree_ops.h"

namespace vorn::commands {

// Commits the agent's versions of the named files onto its source branch in the workspace, and
// nothing else the user may have staged there.
Result<Json> cherry_pick_files(CommandContext& ctx, Args const& args)
{
    auto agent_id = TRY(args.text("agentId"));
    auto files = TRY(args.text_list("files"));
    auto message = TRY(args.optional_text("message"));

    auto agent = TRY(snapshot_git_agent(ctx.state, agent_id, RequiredFolder::Workspace));
    TRY(require_agent_branches(agent));
    if (files.empty())
        return AppError::message("No files to cherry-pick");

    CommitResult result;
    result.files_changed = static_cast<uint32_t>(files.size());
    result.message = message && !message->empty() ? *message : "Cherry-pick " + std::to_string(files.size()) + " files";

    auto repository = lock_repository_for_write(ctx.state, agent.workspace_path);
    auto const& workspace = *agent.workspace_path;
    TRY(run_git(workspace, {"checkout", *agent.source_branch}));
    GitArguments take {"checkout", *agent.worktree_branch, "--"};
    take.insert(take.end(), files.begin(), files.end());
    TRY(run_git(workspace, std::move(take)));
    GitArguments commit {"commit", "-F", "-", "--"};
    commit.insert(commit.end(), files.begin(), files.end());
    TRY(run_git_with_stdin(workspace, std::move(commit), result.message));
    result.hash = TRY(run_git(workspace, {"rev-parse", "--short", "HEAD"}));

    record_git_state(ctx.state, ctx.host, agent_id, [&](AgentAdapter& listed) {
        listed.set_git_status(GitStatus::Committed);
        listed.set_commit_hash(result.hash);
    });
    return to_json(result);
}

}

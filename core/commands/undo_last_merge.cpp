#include "agent/agent_adapter.h"
#include "commands/commands.h"
#include "flows/agent_git_frame.h"
#include "flows/merge_journal.h"
#include "flows/merge_records.h"
#include "flows/merge_stash_settle.h"
#include "git_ops/auto_stash.h"
#include "git_ops/git_runner.h"
#include "git_ops/merge_flow.h"

namespace vorn::commands {

namespace {

constexpr uint64_t undo_window_seconds = 30;

// The work tree's and the index's trees of a "git stash create" commit.
std::optional<std::string> stash_trees(std::filesystem::path const& workspace, std::string const& commit)
{
    auto trees = run_git(workspace, {"rev-parse", commit + "^{tree}", commit + "^2^{tree}"});
    return trees ? std::optional(*trees) : std::nullopt;
}

// Whether the workspace's uncommitted changes are exactly those the merge put back: no untracked
// files, and the same work tree and index as right after the merge.
bool only_restored_edits(GitAgentSnapshot const& agent)
{
    auto const& workspace = *agent.workspace_path;
    if (!agent.restored_edits)
        return false;
    auto untracked = run_git(workspace, {"ls-files", "--others", "--exclude-standard"});
    if (!untracked || !untracked->empty())
        return false;
    auto now = run_git(workspace, {"stash", "create"});
    if (!now || now->empty())
        return false;
    auto restored = stash_trees(workspace, *agent.restored_edits);
    return restored && restored == stash_trees(workspace, *now);
}

// The undo resets the target branch hard: it is refused unless the workspace still stands exactly
// where the merge left it, so nothing made since the merge is taken back with it. Answers whether
// the uncommitted changes (the user's, put back by the merge) must be put aside around the reset.
Result<bool> check_workspace_unchanged(GitAgentSnapshot const& agent)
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
    if (TRY(run_git(workspace, {"status", "--porcelain"})).empty())
        return false;
    if (!only_restored_edits(agent))
        return AppError::message("The workspace has uncommitted changes, aborting undo");
    return true;
}

}

namespace {

// Takes back the agent's last merge within 30 seconds: the target branch is reset to its commit
// before the merge and the agent is Committed again. The user's changes that the merge put back
// are put aside around the reset, as the merge did.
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
    settle_merge_stashes_before_command(ctx.state, ctx.host, *agent.workspace_path);
    auto const& workspace = *agent.workspace_path;
    // The edits put aside around the reset are recorded before they move, as a merge's are.
    MergeJournalRecord record(ctx.state, workspace, std::string());
    std::optional<std::string> stash;
    if (TRY(check_workspace_unchanged(agent))) {
        stash = TRY(create_auto_stash(workspace, std::string(auto_stash_message)));
        if (stash) {
            TRY(record.journal()(std::string(), *stash));
            if (auto stored = store_auto_stash(workspace, *stash); !stored) {
                auto error = std::move(stored).error();
                if (auto popped = pop_auto_stash(workspace, *stash); popped.kept)
                    error.detail += "; " + popped.kept->text();
                return error;
            }
        }
    }
    auto reset = run_git(workspace, {"reset", "--hard", *agent.pre_merge_hash});
    auto popped = stash ? pop_auto_stash(workspace, *stash) : StashPop {};
    if (!reset) {
        auto error = std::move(reset).error();
        if (popped.kept)
            error.detail += "; " + popped.kept->text();
        return error;
    }
    record_git_state(ctx.state, ctx.host, agent_id, [](AgentAdapter& listed) {
        listed.set_git_status(GitStatus::Committed);
        listed.set_pre_merge_hash(std::nullopt);
        listed.set_merge_timestamp(std::nullopt);
        listed.set_merged_commit(std::nullopt);
        listed.set_restored_edits(std::nullopt);
    });
    if (popped.kept)
        return AppError::message("Merge undone. " + popped.kept->text());
    return Json(nullptr);
}

}

extern constexpr CommandSpec undo_last_merge_command {
    .name = "undo_last_merge",
    .run_on = RunOn::Worker,
    .handler = &undo_last_merge,
    .arguments = {"agentId"},
};

}

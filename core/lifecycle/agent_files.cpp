#include "lifecycle/agent_files.h"

#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/merge_verify.h"
#include "git_ops/repo_locks.h"
#include "lifecycle/agent_paths.h"
#include "worktree/detached_head.h"
#include "worktree/worktree_remove.h"

#include <mutex>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";

// Deletes the branch when no commit is lost with it. A branch that must stay is no failure; a
// delete that git refuses is.
Result<void> delete_branch_if_safe(StoppedAgent const& agent, fs::path const& workspace, std::string const& branch)
{
    auto const& id = agent.info.id;
    if (!branch.starts_with("vorn/")) {
        log_info(log_target, "Branch " + branch + " of " + id + " is not Vorn's; it stays");
        return {};
    }
    // Commits that no other branch holds would be gone for good with the branch. A merged branch
    // lives on in its merge (a squash as the squashed commit) only when that merge is still in a
    // branch's history and took the branch's tip as it is now.
    bool merged = agent.git_status == GitStatus::Merged && agent.info.merged_commit
        && branch_tip_was_merged(workspace, *agent.info.merged_commit, branch);
    if (!merged && !branch_contained_elsewhere(workspace, branch)) {
        log_warn(log_target, "Branch " + branch + " of " + id + " has commits no other branch holds; it stays");
        return {};
    }
    auto deleted = delete_branch(workspace, branch);
    if (!deleted)
        log_warn(log_target, "Branch delete failed for " + id + ": " + deleted.error().shown());
    return deleted;
}

// A worktree whose HEAD the agent detached may hold the only name of its latest commits: they get
// a branch named after the agent before the worktree goes, or the worktree stays.
Result<void> keep_commits_of_detached_head(StoppedAgent const& agent, fs::path const& workspace, fs::path const& worktree,
    RemovedAgentFiles& removed)
{
    auto kept = keep_detached_head(workspace, worktree, "vorn/" + agent.info.id + "-detached");
    if (!kept) {
        log_warn(log_target, "Leaving " + worktree.string() + " in place: " + kept.error().shown());
        return std::move(kept).error();
    }
    if (*kept)
        log_info(log_target, "Commits of the detached HEAD of " + agent.info.id + " stay on branch " + **kept);
    removed.kept_branch = std::move(*kept);
    return {};
}

Result<RemovedAgentFiles> remove_worktree_and_branch(RepoLocks& locks, StoppedAgent const& agent, fs::path const& workspace,
    fs::path const& worktree)
{
    RemovedAgentFiles removed;
    auto const& id = agent.info.id;
    // Under the lock that worktree creation and the orphan clean-up take: git keeps one list of
    // worktrees and one set of branches per repository, and removals running side by side fail.
    std::lock_guard lock(*locks.worktree_lock_for(workspace.string()));
    Result<void> removal;
    if (!path_entry_exists(worktree)) {
        log_warn(log_target, "Worktree cleanup failed for " + id + ": " + AppError {ErrorKind::WorktreeGone, worktree.string()}.shown());
        // git still counts the branch as checked out there until it forgets the worktree.
        prune_worktrees(workspace);
    } else if (!is_linked_worktree_of(workspace, worktree)) {
        log_warn(log_target, "Leaving " + worktree.string() + " in place: git does not know it as a worktree of " + workspace.string());
        return removed;
    } else if (removal = keep_commits_of_detached_head(agent, workspace, worktree, removed); !removal) {
        return std::move(removal).error();
    } else if (removal = remove_worktree(worktree, workspace); !removal) {
        log_warn(log_target, "Worktree cleanup failed for " + id + ": " + removal.error().shown());
    }
    Result<void> branch_removal;
    if (agent.worktree_branch)
        branch_removal = delete_branch_if_safe(agent, workspace, *agent.worktree_branch);
    if (!removal)
        return std::move(removal).error();
    if (!branch_removal)
        return std::move(branch_removal).error();
    return removed;
}

}

Result<RemovedAgentFiles> remove_agent_files(RepoLocks& locks, StoppedAgent const& agent)
{
    auto const& id = agent.info.id;
    if (!agent.worktree_path)
        return RemovedAgentFiles {};
    auto const& worktree = *agent.worktree_path;

    if (!agent.workspace_path) {
        // Only the agent's own scratch folder goes, and only while it is the user's own: a folder
        // of that name that someone else made in the shared temporary folder is not ours.
        if (is_free_agent_folder(worktree, id) && is_private_folder(worktree)) {
            std::error_code error;
            fs::remove_all(worktree, error);
            if (error)
                return AppError::from_system_call("remove", worktree.string(), error.value());
        } else {
            log_info(log_target, "Leaving " + worktree.string() + " in place: it is not the scratch folder of " + id);
        }
        return RemovedAgentFiles {};
    }

    auto const& workspace = *agent.workspace_path;
    if (!is_inside_worktrees_folder(worktree, workspace)) {
        log_info(log_target, "Leaving " + worktree.string() + " in place: it is not a worktree Vorn made for " + id);
        return RemovedAgentFiles {};
    }
    return remove_worktree_and_branch(locks, agent, workspace, worktree);
}

}

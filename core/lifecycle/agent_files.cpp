#include "lifecycle/agent_files.h"

#include "base/file_io.h"
#include "base/log.h"
#include "lifecycle/agent_paths.h"
#include "worktree/worktree_remove.h"

#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";

void delete_branch_if_safe(StoppedAgent const& agent, fs::path const& workspace, std::string const& branch)
{
    auto const& id = agent.info.id;
    if (!branch.starts_with("vorn/")) {
        log_info(log_target, "Branch " + branch + " of " + id + " is not Vorn's; it stays");
        return;
    }
    // Commits that no other branch holds would be gone for good with the branch. The merge flow
    // records a squash merge as Merged, whose commits live on as the squashed one.
    if (agent.git_status != GitStatus::Merged && !branch_contained_elsewhere(workspace, branch)) {
        log_warn(log_target, "Branch " + branch + " of " + id + " has commits no other branch holds; it stays");
        return;
    }
    if (auto deleted = delete_branch(workspace, branch); !deleted)
        log_warn(log_target, "Branch delete failed for " + id + ": " + deleted.error().shown());
}

}

void remove_agent_files(StoppedAgent const& agent)
{
    auto const& id = agent.info.id;
    if (!agent.worktree_path)
        return;
    auto const& worktree = *agent.worktree_path;

    if (!agent.workspace_path) {
        if (is_free_agent_folder(worktree, id)) {
            std::error_code error;
            fs::remove_all(worktree, error);
        } else {
            log_info(log_target, "Leaving " + worktree.string() + " in place: it is not the scratch folder of " + id);
        }
        return;
    }

    auto const& workspace = *agent.workspace_path;
    if (!is_inside_worktrees_folder(worktree, workspace)) {
        log_info(log_target, "Leaving " + worktree.string() + " in place: it is not a worktree Vorn made for " + id);
        return;
    }
    if (!path_entry_exists(worktree)) {
        log_warn(log_target, "Worktree cleanup failed for " + id + ": "
                + AppError {ErrorKind::WorktreeGone, worktree.string()}.shown());
        // git still counts the branch as checked out there until it forgets the worktree.
        prune_worktrees(workspace);
    } else if (!is_linked_worktree_of(workspace, worktree)) {
        log_warn(log_target, "Leaving " + worktree.string() + " in place: git does not know it as a worktree of "
                + workspace.string());
        return;
    } else if (auto removed = remove_worktree(worktree, workspace); !removed) {
        log_warn(log_target, "Worktree cleanup failed for " + id + ": " + removed.error().shown());
    }
    if (agent.worktree_branch)
        delete_branch_if_safe(agent, workspace, *agent.worktree_branch);
}

}

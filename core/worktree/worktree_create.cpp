/*
 * Makes, restores and discards the git worktrees that agents work in. Both ways of making one
 * check for .git, update the exclude file, settle on a folder and end in add_worktree, which
 * prepares the parent folders, runs git, sorts its errors and writes the settings file. Only
 * create_agent_worktree takes the repository's lock itself; the other functions that change
 * worktrees rely on the caller holding it, since a chosen name stays free only until another
 * creation uses it.
 */
#include "worktree/worktree_create.h"

#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/git_runner.h"
#include "worktree/worktree_excludes.h"
#include "worktree/worktree_remove.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::worktree";

void write_claude_settings(fs::path const& folder)
{
    // The worktree is new: a crash loses nothing the file's sync would have kept. Written through
    // real folders only: a repository that holds .claude as a link gets no file, not one elsewhere.
    auto written = write_file_atomic_within(folder, fs::path(".claude") / "settings.local.json", claude_settings_content, Durability::Unsynced);
    // Only logged: the worktree is usable without the file, so creation still succeeds.
    if (!written)
        log_warn(log_target, "Failed to write .claude/settings.local.json in worktree: " + written.error().shown());
}

// The folders above a new worktree inside the workspace (.worktrees/vorn) must be real folders:
// through a link, git would check the whole tree out wherever the link points.
Result<void> make_worktree_parents(fs::path const& workspace, fs::path const& folder)
{
    // For <workspace>/.worktrees/vorn/elephant this gives .worktrees/vorn/elephant, and
    // .worktrees/vorn is created; the last folder is left to git. A folder outside the workspace,
    // which a restored worktree may have, gets no such preparation.
    auto inside = path_below(workspace, folder);
    if (!inside)
        return {};
    auto made = create_folders_within(workspace, inside->parent_path());
    if (!made)
        return AppError {ErrorKind::InvalidPath, made.error().detail};
    return {};
}

}

Result<CreatedWorktree> create_agent_worktree(RepoLocks& locks, fs::path const& workspace, std::string_view agent_id,
    fs::path const& data_dir, StarterNames& names)
{
    // .git may be a file as well as a folder, so a workspace that is itself a linked worktree
    // passes.
    if (!path_entry_exists(workspace / ".git"))
        return AppError {ErrorKind::NotGitRepo, workspace.string()};
    auto mutex = locks.worktree_lock_for(workspace.string());
    // Held from the choice of the name until git has made the folder and the settings are written.
    std::lock_guard creation(*mutex);
    return create_agent_worktree_locked(workspace, agent_id, data_dir, names);
}

namespace {

// Runs "git worktree add" with the arguments after "add" and writes the permissions file.
Result<CreatedWorktree> add_worktree(fs::path const& workspace, fs::path const& folder, std::string const& branch,
    std::vector<std::string> add_arguments)
{
    std::vector<std::string> arguments {"worktree", "add"};
    arguments.insert(arguments.end(), add_arguments.begin(), add_arguments.end());
    // Has to come before git runs, because git would create missing parents itself and follow
    // links in doing so.
    TRY(make_worktree_parents(workspace, folder));
    auto output = start_git(workspace, arguments);
    if (!output)
        return AppError {ErrorKind::SpawnFailed, "git worktree add: " + output.error().detail};
    if (output->exit_code != 0) {
        // The kind of failure is told from phrases in git's error output. Anything else, such as a
        // branch that already exists, becomes SpawnFailed with git's own text.
        auto const& error_text = output->stderr_text;
        if (error_text.find("is locked") != std::string::npos)
            return AppError {ErrorKind::GitLocked, error_text};
        if (error_text.find("No space left") != std::string::npos)
            return AppError {ErrorKind::DiskFull, error_text};
        return AppError {ErrorKind::SpawnFailed, "git worktree add failed: " + error_text};
    }
    // Only after git has succeeded: it refuses to check out into a folder that already holds
    // files.
    write_claude_settings(folder);
    return CreatedWorktree {folder, branch};
}

Result<fs::path> new_worktree_folder(fs::path const& workspace, fs::path const& data_dir, StarterNames& names)
{
    // Only picks a path and creates nothing, so the name is not reserved until git makes the
    // folder.
    auto folder = workspace / ".worktrees" / "vorn" / unique_worktree_dir(workspace, data_dir, names);
    if (path_entry_exists(folder))
        return AppError {ErrorKind::WorktreeExists, folder.string()};
    return folder;
}

}

Result<CreatedWorktree> create_agent_worktree_locked(fs::path const& workspace, std::string_view agent_id,
    fs::path const& data_dir, StarterNames& names)
{
    if (!path_entry_exists(workspace / ".git"))
        return AppError {ErrorKind::NotGitRepo, workspace.string()};
    // Comes before git worktree add, which would hang on an exclude file that is a FIFO; that case
    // returns here.
    TRY(exclude_worktrees_folder(workspace));
    auto folder = TRY(new_worktree_folder(workspace, data_dir, names));
    std::string branch = "vorn/" + std::string(agent_id);
    // Agent a1 gets branch vorn/a1. With -b git fails if that branch exists, so earlier commits
    // are never taken over, and it also fails while HEAD has no commit.
    return add_worktree(workspace, folder, branch, {"-b", branch, folder.string(), "HEAD"});
}

Result<CreatedWorktree> recreate_branch_worktree_locked(fs::path const& workspace, std::string const& branch,
    std::optional<fs::path> const& folder, fs::path const& data_dir, StarterNames& names)
{
    if (!path_entry_exists(workspace / ".git"))
        return AppError {ErrorKind::NotGitRepo, workspace.string()};
    TRY(exclude_worktrees_folder(workspace));
    if (!prune_worktrees(workspace))
        log_warn(log_target, "git worktree prune failed in " + workspace.string());
    // The old folder is used again only if nothing is there now; otherwise a new name is drawn.
    fs::path target = folder && !path_entry_exists(*folder) ? *folder : TRY(new_worktree_folder(workspace, data_dir, names));
    // Only Vorn's own branches come here: a name starting "vorn/" cannot pass for an option.
    if (!branch.starts_with("vorn/"))
        return AppError {ErrorKind::SpawnFailed, "git worktree add failed: " + branch + " is not a branch of Vorn's"};
    // No -b here: the existing branch is checked out with its commits instead of a new one
    // starting at HEAD.
    return add_worktree(workspace, target, branch, {target.string(), branch});
}

bool local_branch_exists(fs::path const& repository, std::string const& branch)
{
    // The full refs/heads/ path keeps a tag or remote branch of the same name from counting. A git
    // run that fails for another reason also reads as false.
    return !branch.empty() && run_git(repository, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).has_value();
}

void discard_agent_worktree(fs::path const& workspace, CreatedWorktree const& made)
{
    // The worktree goes first because git refuses to delete a branch that is checked out in one.
    // The branch is tried even if this step failed.
    if (auto removed = remove_worktree(made.folder, workspace); !removed)
        log_warn(log_target, "Could not remove the unused worktree " + made.folder.string() + ": " + removed.error().shown());
    if (auto deleted = delete_branch(workspace, made.branch); !deleted)
        log_warn(log_target, "Could not delete the unused branch " + made.branch + ": " + deleted.error().shown());
}

}

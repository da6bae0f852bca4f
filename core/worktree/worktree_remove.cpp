/*
 * Runs git in the repository to remove worktrees and branches, and to answer what a caller needs
 * to know before doing so. Results come from git's exit code and, where that is not enough, from
 * its output; no state is kept between calls. Removals report a failure as an AppError, while the
 * checks and the prune turn it into false, so an unanswered question reads as "not linked", "not
 * merged" or "not contained".
 */
#include "worktree/worktree_remove.h"

#include "base/file_io.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "worktree/worktree_list.h"

#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Resolves symlinks in the part of the path that exists, so different spellings of one folder
// compare equal. If that fails, the path is only tidied as text and links stay unresolved.
fs::path canonical_or_same(fs::path const& path)
{
    std::error_code error;
    auto result = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
}

}

Result<void> remove_worktree(fs::path const& worktree, fs::path const& repository)
{
    if (!path_entry_exists(worktree))
        return AppError {ErrorKind::WorktreeGone, worktree.string()};
    auto output = start_git(repository, {"worktree", "remove", "--force", worktree.string()});
    if (!output)
        return AppError {ErrorKind::SpawnFailed, "git worktree remove: " + output.error().detail};
    if (output->exit_code == 0) {
        // git can leave the folder itself behind (untracked, ignored content it kept); only an
        // empty one is ours to remove.
        std::error_code error;
        // With an error_code these calls don't throw: a failed test reads as false and the folder
        // stays. A failed remove still ends in success, because git has already dropped the
        // worktree.
        if (fs::is_directory(worktree, error) && fs::is_empty(worktree, error))
            fs::remove(worktree, error);
        return {};
    }
    auto const& error_text = output->stderr_text;
    if (error_text.find("dirty") != std::string::npos || error_text.find("uncommitted") != std::string::npos)
        return AppError {ErrorKind::DirtyWorktree, error_text};
    return AppError {ErrorKind::SpawnFailed, "git worktree remove failed: " + error_text};
}

bool prune_worktrees(fs::path const& repository)
{
    auto output = start_git(repository, {"worktree", "prune"});
    return output && output->exit_code == 0;
}

Result<void> delete_branch(fs::path const& repository, std::string_view branch)
{
    auto output = start_git(repository, {"branch", "-D", std::string(branch)});
    if (!output)
        return AppError {ErrorKind::SpawnFailed, "git branch -D: " + output.error().detail};
    if (output->exit_code == 0 || output->stderr_text.find("not found") != std::string::npos)
        return {};
    return AppError {ErrorKind::SpawnFailed, "git branch -D failed: " + output->stderr_text};
}

bool is_linked_worktree_of(fs::path const& repository, fs::path const& folder)
{
    auto worktrees = list_worktrees(repository);
    if (!worktrees)
        return false;
    auto wanted = canonical_or_same(folder);
    // The first entry is always the main working tree.
    for (size_t i = 1; i < worktrees->size(); ++i)
        if (canonical_or_same((*worktrees)[i].path) == wanted)
            return true;
    return false;
}

bool branch_merged_into(fs::path const& repository, std::string_view branch, std::string_view target)
{
    // The range lists commits reachable from branch but not from target, so no output means
    // merged. The exit code must be checked too, as a failing git can also leave stdout empty.
    // "--end-of-options" keeps a target that begins with a dash from being read as an option.
    auto output = start_git(repository,
        {"log", "--oneline", "--end-of-options", std::string(target) + ".." + std::string(branch)});
    return output && output->exit_code == 0 && output->stdout_text.empty();
}

bool branch_contained_elsewhere(fs::path const& repository, std::string_view branch)
{
    // A branch contains its own tip, so git lists it as well and it must be skipped. The
    // comparison needs the full name that %(refname) prints: for "vorn/a1" that is
    // "refs/heads/vorn/a1", while "refs/remotes/origin/vorn/a1" differs and counts as elsewhere.
    std::string own = "refs/heads/" + std::string(branch);
    auto output = start_git(repository,
        {"for-each-ref", "--format=%(refname)", "--contains", own, "refs/heads/", "refs/remotes/"});
    if (!output || output->exit_code != 0)
        return false;
    for (auto line : split_lines(output->stdout_text)) {
        auto name = trim_white_space(line);
        if (!name.empty() && name != own)
            return true;
    }
    return false;
}

}

/*
 * Compares a worktree's checked-out branch with the expected one and words the failure for the
 * user.
 */
#include "git_ops/worktree_branch.h"

#include "git_ops/git_runner.h"

namespace vorn {

Result<void> require_worktree_on_branch(std::filesystem::path const& worktree, std::string const& branch)
{
    // A detached HEAD makes this command exit with a failure and no message, so it arrives as a
    // result without success, not as an error.
    auto current = run_git_status(worktree, {"symbolic-ref", "-q", "--short", "HEAD"});
    if (!current)
        return {};
    std::string where;
    if (current->success) {
        // The short form drops "refs/heads/", so "vorn/a1" compares directly.
        if (current->output == branch)
            return {};
        where = "on branch " + current->output;
    } else {
        auto commit = run_git(worktree, {"rev-parse", "--verify", "--quiet", "--short", "HEAD"});
        if (!commit)
            return {};
        where = "on no branch (detached at " + *commit + ")";
    }
    return AppError::message("The agent's worktree is " + where + ", not on " + branch
        + ": its commits are not on the agent's branch. Switch it back (git switch " + branch
        + ") to commit or merge its work here");
}

}

/*
 * Asks git in turn whether HEAD is on a branch, whether it resolves to a commit and whether a ref
 * already contains that commit, and creates a branch only when none of the answers ends the
 * search.
 */
#include "worktree/detached_head.h"

#include "git_ops/git_runner.h"

namespace vorn {

Result<std::optional<std::string>> keep_detached_head(std::filesystem::path const& repository,
    std::filesystem::path const& worktree, std::string const& name)
{
    auto on_branch = run_git_status(worktree, {"symbolic-ref", "-q", "HEAD"});
    // With -q, symbolic-ref fails quietly on a detached HEAD, so success means a branch holds the
    // work.
    if (!on_branch || on_branch->success)
        return std::optional<std::string>();
    auto head = run_git_status(worktree, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
    if (!head || !head->success || head->output.empty())
        return std::optional<std::string>();
    auto const& commit = head->output;
    // A holder that git cannot name counts as none: the commit is kept all the same.
    auto holders = run_git(repository,
        {"for-each-ref", "--count=1", "--contains", commit, "--format=%(refname)", "refs/heads", "refs/remotes", "refs/tags"});
    if (holders && !holders->empty())
        return std::optional<std::string>();
    std::string last_failure;
    for (int attempt = 1; attempt <= 9; ++attempt) {
        // Attempt 1 tries name, attempt 2 name-2. Whatever the failure, the next suffix is tried.
        auto candidate = attempt == 1 ? name : name + "-" + std::to_string(attempt);
        auto made = run_git_status(repository, {"branch", "--no-track", "--end-of-options", candidate, commit});
        if (!made)
            return std::move(made).error();
        if (made->success)
            return std::optional(candidate);
        last_failure = made->error;
    }
    return AppError::message("Could not keep commit " + commit + " on a branch: " + last_failure);
}

}

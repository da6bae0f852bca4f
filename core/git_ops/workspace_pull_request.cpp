/*
 * Pushes the branch checked out in a workspace and asks its forge for a pull request, stopping at
 * the first step that fails.
 */
#include "git_ops/workspace_pull_request.h"

#include "git_ops/git_runner.h"
#include "git_ops/push.h"
#include "git_ops/push_names.h"

#include <mutex>
#include <shared_mutex>

namespace vorn {

Result<PrResult> create_workspace_pull_request(RepoLocks& locks, std::string const& workspace_path,
    std::string const& target_branch, std::string const& title, std::optional<std::string> const& body,
    std::chrono::milliseconds time_limit)
{
    TRY(check_branch_name(workspace_path, target_branch));
    auto lock = locks.lock_for(workspace_path);
    std::unique_lock guard(*lock);

    // Read once under the lock, so the branch pushed is also the head of the request.
    auto branch = TRY(run_git(workspace_path, {"rev-parse", "--abbrev-ref", "HEAD"}));
    auto const* forge = TRY(require_forge(workspace_path));
    // The push and the request are each given the whole time limit, not a shared remainder.
    TRY(push_for_pull_request(workspace_path, branch, time_limit));
    return forge->create_pull_request(PullRequestRequest {
        .repository = workspace_path,
        .head = branch,
        .base = target_branch,
        .title = title,
        .body = body.value_or(""),
        .time_limit = time_limit,
    });
}

}

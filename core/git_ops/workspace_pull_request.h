#pragma once
// A pull request for whatever branch is checked out in a workspace folder, into a branch the user
// picked, independent of any agent.

#include "base/result.h"
#include "git_ops/forge.h"
#include "git_ops/repo_locks.h"

#include <chrono>
#include <optional>
#include <string>

namespace vorn {

// Under the repository's write lock (held across the push and the forge's program): the current
// branch, the forge (require_forge: a repository no forge holds is refused before the push), the
// branch's push (a refused push stops here with PushRejected), then the forge's pull request from
// it into target_branch; a null body is sent as an empty text. A target branch that is no valid
// branch name (see check_branch_name) is refused before anything runs.
Result<PrResult> create_workspace_pull_request(RepoLocks& locks, std::string const& workspace_path,
    std::string const& target_branch, std::string const& title, std::optional<std::string> const& body,
    std::chrono::milliseconds time_limit = remote_operation_time_limit);

}

#pragma once
// Bringing the remote changes of a workspace's current branch into its folder with "git pull",
// reporting the files a pull left in conflict, and backing out of such a pull. Both work on a
// folder under its repository's write lock; neither touches an agent.

#include "base/json.h"
#include "base/result.h"
#include "git_ops/git_runner.h"
#include "git_ops/merge_flow.h"
#include "git_ops/repo_locks.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// Success; failure with a non-empty conflicts list; failure with git's stderr (possibly empty).
struct PullResult {
    bool success = false;
    std::optional<std::vector<ConflictInfo>> conflicts;
    std::optional<std::string> error;
};

// {success, conflicts, error} in that order; an absent list is null, never empty.
Json to_json(PullResult const& result);

// "git pull" with nothing more (the user's configuration decides remote, branch, merge or rebase),
// as a remote run (see RemoteRun); when it fails, the folder's unmerged files. Fails only when git
// cannot start or the time limit stopped it.
Result<PullResult> pull_workspace(RepoLocks& locks, std::string const& workspace_path,
    std::chrono::milliseconds time_limit = remote_operation_time_limit);

// Gives up what a pull left in progress: "rebase --abort" when a rebase is under way (a user with
// pull.rebase=true), else the merge abort. git's refusal (nothing in progress) is the error.
Result<void> abort_pull(RepoLocks& locks, std::string const& workspace_path);
// The same for a caller that holds the folder's write lock already.
Result<void> abort_pull_in_progress(std::filesystem::path const& folder);

// Whether a rebase is under way in the folder (rebase-merge or rebase-apply in its git folder).
bool rebase_in_progress(std::filesystem::path const& folder);

}

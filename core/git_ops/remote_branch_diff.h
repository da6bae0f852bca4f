#pragma once
// What the default remote has for a workspace's target branch that the local branch lacks: the
// range "target...remote/target", the remote's changes since the two branches' merge base.

#include "base/result.h"
#include "git_ops/file_change.h"

#include <optional>
#include <string>

namespace vorn {

struct RemoteBranchRange {
    std::string target;          // the local branch
    std::string tracking_branch; // remote "/" target
};

// The target given (unchanged, also when empty), else the default branch, else "main"; the
// default remote, else "origin". A given target that git would read as an option is refused.
Result<RemoteBranchRange> choose_remote_branch_range(std::string const& workspace_path,
    std::optional<std::string> const& target_branch);

// The files that differ over the range, with git's kinds of change and counts. A folder outside
// any work tree is NotGitRepo; a git failure in one (no such branch) answers an empty list.
Result<WorktreeDiff> remote_branch_changes(std::string const& workspace_path, RemoteBranchRange const& range);

// One file's diff over the range; the made-up new-file diff of the workspace copy when git prints
// nothing. A git failure is SpawnFailed "git diff failed: {}" with git's trimmed error text.
Result<std::string> remote_branch_file_diff(std::string const& workspace_path, std::string const& file_path,
    RemoteBranchRange const& range);

}

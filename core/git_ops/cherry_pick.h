#pragma once
// Bringing chosen files of an agent's branch onto the branch it started from, as one commit in the
// workspace (the user's own checkout), without touching anything else there.

#include "base/result.h"
#include "git_ops/worktree_ops.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorn {

struct CherryPick {
    std::string source_branch; // checked out in the workspace and committed on
    std::string agent_branch;  // where the files' new versions come from
    std::vector<std::string> files;
    std::string message;
};

// Refuses, before anything changes, when one of the files has uncommitted work in the workspace
// (a change staged or not, an untracked or ignored file at that path): "Uncommitted changes to
// {file} would be overwritten". Otherwise checks out the source branch, takes the files from the
// agent's branch and commits exactly those files, whatever else is staged. files_changed is the
// number of files named.
Result<CommitResult> cherry_pick_files_into(std::filesystem::path const& workspace, CherryPick const& pick);

}

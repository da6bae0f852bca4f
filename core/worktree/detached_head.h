#pragma once
// Commits that only a worktree's detached HEAD holds. Removing the worktree drops that HEAD, and
// with it the only name of those commits: before a worktree goes, they get a branch of their own.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// When worktree's HEAD is detached on a commit that no branch, remote-tracking branch or tag of
// repository holds, creates a branch at that commit named name, or name-2 .. name-9 when that
// name is taken, and answers it. Nothing (no branch made) when HEAD is on a branch, has no
// commit, or its commit is held elsewhere. Fails when such a commit could not be given a branch:
// the worktree must then stay.
Result<std::optional<std::string>> keep_detached_head(std::filesystem::path const& repository,
    std::filesystem::path const& worktree, std::string const& name);

}

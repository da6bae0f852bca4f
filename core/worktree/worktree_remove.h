#pragma once
// Removing an agent's worktree and branch, and the checks that make sure only Vorn's own worktrees
// and fully merged branches go: a user's main checkout or unmerged commits must never be lost.

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// Runs "git worktree remove --force <worktree>" in repository (the workspace). WorktreeGone when
// the folder is missing, SpawnFailed "git worktree remove: {}" when git cannot start,
// DirtyWorktree when git's error output speaks of "dirty" or "uncommitted", else SpawnFailed
// "git worktree remove failed: {}". A folder git leaves behind empty is removed.
Result<void> remove_worktree(std::filesystem::path const& worktree, std::filesystem::path const& repository);

// "git worktree prune" in repository: git forgets worktrees whose folders are gone, which frees
// their branches for deletion. False when git fails.
bool prune_worktrees(std::filesystem::path const& repository);

// "git branch -D <branch>" in repository. A branch git no longer finds counts as deleted.
// SpawnFailed "git branch -D: {}" / "git branch -D failed: {}".
Result<void> delete_branch(std::filesystem::path const& repository, std::string_view branch);

// Whether folder is one of repository's linked worktrees (never its main working tree), as
// "git worktree list" registers them. False when git cannot answer.
bool is_linked_worktree_of(std::filesystem::path const& repository, std::filesystem::path const& folder);

// Whether every commit of branch is also on target: "git log target..branch" ran and listed
// nothing. False when git cannot answer (an unknown target, for one).
bool branch_merged_into(std::filesystem::path const& repository, std::string_view branch, std::string_view target);

// Whether the tip of branch is reachable from some other local or remote-tracking branch, so
// deleting branch loses no commit. False when git cannot answer.
bool branch_contained_elsewhere(std::filesystem::path const& repository, std::string_view branch);

}

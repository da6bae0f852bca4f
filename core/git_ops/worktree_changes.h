#pragma once
// The changed files of a folder: its uncommitted and untracked changes, or what its branch changed
// since it left a base branch.

#include "base/result.h"
#include "git_ops/file_change.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorn {

// Tracked changes against HEAD in git's order, then untracked files (status Added, no counts).
// In a repository without a commit yet the staged files take the place of the changes against
// HEAD. Fails with WorktreeGone when the folder is missing and SpawnFailed "git diff: {}" when git
// cannot be started; git's own failures give an empty list.
Result<std::vector<FileChange>> worktree_changes(std::filesystem::path const& folder);

// What the current branch changed since its merge base with base ("base...HEAD"), without
// untracked files or uncommitted edits. When git cannot answer (the base does not exist), the
// answer of worktree_changes.
Result<std::vector<FileChange>> branch_changes(std::filesystem::path const& folder, std::string const& base);

// Appends the untracked paths of an "ls-files --others" listing, trimmed, that changes does not
// already name.
void append_untracked(std::vector<FileChange>& changes, std::string_view listing);

// The start failure of a diff reader as it is reported: a missing folder stays InvalidPath, all
// else is SpawnFailed "git diff: {}".
AppError git_diff_start_failure(AppError error);

// Whether folder lies inside a git work tree, asked before a diff reader runs "git diff" (which
// outside one compares any two files on disk). False answers as for a missing repository; git
// that cannot be started fails as git_diff_start_failure says.
Result<bool> inside_work_tree(std::filesystem::path const& folder);

}

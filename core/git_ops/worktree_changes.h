#pragma once
// The changed files of a folder: its uncommitted and untracked changes, or what its branch changed
// since it left a base branch.

#include "base/result.h"
#include "git_ops/file_change.h"
#include "git_ops/git_runner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vorn {

// Whether the readers below first ask git if the folder lies inside a work tree (inside_work_tree),
// or the caller has already asked: several readers of one folder need to ask only once.
enum class WorkTreeCheck { Ask,
    Known };

// Tracked changes against HEAD in git's order (staged renames under their new path), then
// untracked files (status Added, their lines counted).
// In a repository without a commit yet the staged files take the place of the changes against
// HEAD. Fails with WorktreeGone when the folder is missing and SpawnFailed "git diff: {}" when git
// cannot be started; git's own failures give an empty list.
Result<std::vector<FileChange>> worktree_changes(std::filesystem::path const& folder,
    WorkTreeCheck check = WorkTreeCheck::Ask);

// What the current branch changed since its merge base with base ("base...HEAD"), without
// untracked files or uncommitted edits. When git cannot answer (the base does not exist), the
// answer of worktree_changes.
Result<std::vector<FileChange>> branch_changes(std::filesystem::path const& folder, std::string const& base,
    WorkTreeCheck check = WorkTreeCheck::Ask);

// Appends the untracked paths of an "ls-files -z --others" listing that changes does not already
// name, as Added with their lines counted in insertions (as git counts them: a link is one line,
// a binary file none), up to a byte budget for the whole listing.
void append_untracked(std::filesystem::path const& folder, std::vector<FileChange>& changes, std::string_view listing);

// The lines git would count in a new file (1 for a link, 0 for a binary file or a text larger than
// size_cap), and the bytes of text read to count them.
struct NewFileLines {
    uint64_t lines = 0;
    uint64_t bytes_read = 0;
};
NewFileLines count_new_file_lines(std::filesystem::path const& file, uint64_t size_cap);

// How much of a file's start git looks at to tell a binary file: a NUL byte among these.
constexpr size_t binary_test_bytes = 8000;
constexpr uint64_t untracked_file_size_cap = 8u << 20;
constexpr uint64_t untracked_count_budget = 32u << 20;

// The start failure of a diff reader as it is reported: a missing folder stays InvalidPath, all
// else is SpawnFailed "git diff: {}".
AppError git_diff_start_failure(AppError error);

// Whether folder lies inside a git work tree, asked before a diff reader runs "git diff" (which
// outside one compares any two files on disk). False answers as for a missing repository; git
// that cannot be started fails as git_diff_start_failure says.
Result<bool> inside_work_tree(std::filesystem::path const& folder);

}

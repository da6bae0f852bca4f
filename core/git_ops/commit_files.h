#pragma once
// What one commit changed: its files with counts and kinds, and one file's diff. Also the reader
// of conflicted paths in a porcelain status listing, used by the pull-conflict resolution.

#include "base/result.h"
#include "git_ops/file_change.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Accepts 4 to 40 ASCII hexadecimal digits, so only an object name reaches git's command line;
// anything else is InvalidPath "Invalid commit hash: {}".
Result<void> validate_commit_hash(std::string_view hash);

// The files of the commit against its first parent (renames under their new path, with git's own
// kinds of change); for a commit without parent, every file it holds. git's failures give an
// empty list.
Result<std::vector<FileChange>> list_commit_files(std::string const& workspace_path, std::string const& commit_hash);

// One file's diff in the commit against its first parent, or against nothing for a root commit.
Result<std::string> commit_file_diff(std::string const& workspace_path, std::string const& commit_hash,
    std::string const& file_path);

// The paths of the conflicted entries (AA, AU, DU, UA, UD, UU) of "git status --porcelain", in
// listing order, trimmed and otherwise as git printed them (quoted paths stay quoted).
std::vector<std::string> parse_conflicted_paths(std::string_view status_listing);

}

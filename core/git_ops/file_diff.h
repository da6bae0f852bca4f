#pragma once
// Unified diff texts of one file: git's own diff when it prints one, else a diff made up here that
// shows the whole file as newly added (which is how untracked files are shown).

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The made-up diff of file_path as it lies in folder: the new-file diff of its lines, a short
// binary notice when it is not UTF-8, or "" when it cannot be read. A path that is absolute or
// leads out of folder (after resolving ".." and links) is never read and answers "".
std::string untracked_file_diff(std::filesystem::path const& folder, std::string const& file_path);

// The new-file diff of content, every line added; file_path is written exactly as given.
std::string new_file_diff_text(std::string_view file_path, std::string_view content);
// The notice for a file that is not valid UTF-8 (no line feed at its end).
std::string binary_file_notice(std::string_view file_path);

// The bytes of the regular file at folder/file_path when it lies inside folder; nothing when it
// is absent, unreadable, not a regular file, or outside the folder.
std::optional<std::string> read_file_inside(std::filesystem::path const& folder, std::string const& file_path);

// "git diff HEAD -- file_path" in folder, passed on as git printed it; the made-up diff when git
// prints nothing. Fails with WorktreeGone for a missing folder, SpawnFailed "git diff: {}" when
// git cannot be started.
Result<std::string> worktree_file_diff(std::filesystem::path const& folder, std::string const& file_path);

}

#pragma once
// Unified diff texts of one file: git's own diff when it prints one, else a diff made up here that
// shows the whole file as newly added (which is how untracked files are shown).

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The diff of file_path as a new file, as "git diff --no-index /dev/null <file>" prints it (mode,
// CR bytes and a missing final line break kept; a link shown as a link, never followed; git's
// notice for a binary file), or "" when it cannot be shown. A path that is absolute, leads out of
// folder, or names anything but a regular file or a link is never read and answers "".
std::string untracked_file_diff(std::filesystem::path const& folder, std::string const& file_path);

// git's diff of file_path against HEAD as git printed it (a staged rename shown as the rename);
// when that is empty and base is given, its change on the branch since base (a committed file);
// else the made-up new-file diff. Fails with WorktreeGone for a missing folder, SpawnFailed
// "git diff: {}" when git cannot be started.
Result<std::string> worktree_file_diff(std::filesystem::path const& folder, std::string const& file_path,
    std::optional<std::string> const& base = std::nullopt);

}

#pragma once
// Keeping Vorn's own files out of git's view of the user's repository: the agents' worktrees and
// the per-user Claude settings file written into each of them. A spawn asks git once for both the
// workspace's branch and its info/exclude file, and the file is only read again once it changed.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// What a spawn reads of its workspace before it makes a worktree, in one git run.
struct WorkspaceHead {
    // The current branch; nothing when HEAD is detached or has no commit yet, or git fails.
    std::optional<std::string> branch;
    // The repository's info/exclude file (in the common folder when the workspace is itself a
    // linked worktree); nothing when git fails.
    std::optional<std::filesystem::path> exclude_file;
};
WorkspaceHead read_workspace_head(std::filesystem::path const& workspace);

// Adds ".worktrees/" and ".claude/settings.local.json" to the repository's info/exclude unless a
// line already names them. Without the first, `git status` in the workspace lists every agent's
// worktree as untracked, and the merge flow then takes the workspace for dirty and stashes; without
// the second, Vorn's own settings file of each worktree shows as the agent's change and is
// committed with its work. exclude_file is where the file is when the caller already knows
// (read_workspace_head); otherwise git is asked once per workspace and run. A file that is
// unchanged (same inode, size and modification time) since it was last checked is not read again.
// Safe to call from several threads at once. Best effort: a failure to read or write the file is
// logged. Fails (InvalidPath, logged too) only when the file is a FIFO: every git run that reads
// it would wait for good, so no worktree can be made or looked at in that repository.
Result<void> exclude_worktrees_folder(std::filesystem::path const& workspace,
    std::optional<std::filesystem::path> exclude_file = std::nullopt);

}

#pragma once
// Making an agent's worktree: <workspace>/.worktrees/vorn/<starter name> on the new branch
// vorn/<agent id>, started from the workspace's HEAD, with a small permissions file for Claude
// Code. Creation is serialised per repository (its worktree lock, RepoLocks): two spawns at once would otherwise
// pick the same free name, and the loser would end up working in the user's own checkout.

#include "base/result.h"
#include "git_ops/repo_locks.h"
#include "worktree/starter_names.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

struct CreatedWorktree {
    std::filesystem::path folder;
    std::string branch;
};

// The permissions file written into every new worktree as .claude/settings.local.json.
inline constexpr std::string_view claude_settings_content = "{\n  \"permissions\": {\n    \"allow\": [\n      \"Read\",\n      \"Glob\",\n      \"Grep\"\n    ]\n  }\n}";

// NotGitRepo (no .git in the workspace), WorktreeExists (the named folder is taken), SpawnFailed
// "git worktree add: {}" (git cannot start), GitLocked / DiskFull (git's error output) or
// SpawnFailed "git worktree add failed: {}". Nothing is cleaned up on failure. The agent id must
// already be checked (validate_agent_id): it becomes the branch name.
Result<CreatedWorktree> create_agent_worktree(RepoLocks& locks, std::filesystem::path const& workspace,
    std::string_view agent_id, std::filesystem::path const& data_dir, StarterNames& names);

// The same for a caller that already holds the workspace's worktree lock
// (RepoLocks::worktree_lock_for): a spawn holds it until its
// agent is listed, so that the orphan clean-up never meets a worktree whose agent is not listed yet.
Result<CreatedWorktree> create_agent_worktree_locked(std::filesystem::path const& workspace,
    std::string_view agent_id, std::filesystem::path const& data_dir, StarterNames& names);

// Gives an existing branch a worktree again, for an agent resumed after its worktree folder was
// deleted: git first forgets worktrees whose folders are gone (the branch counts as checked out
// there until then), then checks the branch out at folder, or, when folder is not given or already
// taken, in a new folder under .worktrees/vorn named like create_agent_worktree's. The branch and
// its commits are used as they are. The caller holds the workspace's worktree lock. Errors as
// create_agent_worktree's.
Result<CreatedWorktree> recreate_branch_worktree_locked(std::filesystem::path const& workspace,
    std::string const& branch, std::optional<std::filesystem::path> const& folder, std::filesystem::path const& data_dir,
    StarterNames& names);

// Whether the local branch exists in the repository.
bool local_branch_exists(std::filesystem::path const& repository, std::string const& branch);

// Takes a worktree that create_agent_worktree made, and its branch, away again (its agent never
// started). The caller holds the workspace's worktree lock. Failures are logged.
void discard_agent_worktree(std::filesystem::path const& workspace, CreatedWorktree const& made);

}

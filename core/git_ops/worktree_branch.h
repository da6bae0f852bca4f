#pragma once
// Whether an agent's worktree is still on the agent's own branch. An agent may switch its worktree
// to a branch of its own making ("git switch -c"); its commits then go there, and a commit or merge
// of the agent's branch would work on a branch that no longer gets them.

#include "base/result.h"

#include <filesystem>
#include <string>

namespace vorn {

// Fails with a plain text naming where the worktree is when its HEAD is on another branch than
// branch ("The agent's worktree is on branch other, not on vorn/a1: ...") or on no branch (its
// detached commit named). A worktree git cannot answer for passes: the git step that follows
// reports it.
Result<void> require_worktree_on_branch(std::filesystem::path const& worktree, std::string const& branch);

}

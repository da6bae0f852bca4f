#pragma once
// The changes of agents as WorktreeDiff records: one agent's uncommitted work, its branch against
// the branch it started from, and the unified view of both that the source-control panel polls.
// The callers read the agents' folders and branches under the agent list's lock and release it
// before calling here, so no git process ever runs under that lock.

#include "base/result.h"
#include "git_ops/file_change.h"

#include <optional>
#include <string>
#include <vector>

namespace vorn {

// One agent as these queries see it: its id, the folder it works in (worktree, else workspace;
// nothing for an agent with neither) and its base branch (source branch, else "main").
struct AgentDiffTarget {
    std::string agent_id;
    std::optional<std::string> folder;
    std::string base = "main";
};

// An agent without a folder gets the empty record; otherwise worktree_changes of its folder.
Result<WorktreeDiff> agent_worktree_diff(AgentDiffTarget const& target);
// The same with branch_changes against its base.
Result<WorktreeDiff> agent_branch_diff(AgentDiffTarget const& target);

// The branch entries, each committed unless the same path also has uncommitted changes, followed
// by the working entries whose path the branch list does not name.
std::vector<FileChange> combine_branch_and_working(std::vector<FileChange> branch, std::vector<FileChange> const& working);

// One record per target whose folder exists and whose listings succeed, in target order; a few
// targets are read at once (parallel_read_width). Never fails: a target that cannot be read is
// left out.
std::vector<WorktreeDiff> unified_diffs(std::vector<AgentDiffTarget> const& targets);

}

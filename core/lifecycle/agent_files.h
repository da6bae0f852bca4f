#pragma once
// Deleting what a removed agent worked in. Only Vorn's own folders go: the free agent's scratch
// folder <temp>/vorn-free-<id>, or a registered linked worktree under <workspace>/.worktrees
// removed through git. A repository's main working tree (a conflict-resolving agent works right
// in the workspace) and any other folder are never touched. The agent's branch is deleted only
// when no commit of it would be lost.

#include "lifecycle/agent_stop.h"

#include <optional>
#include <string>

namespace vorn {

class RepoLocks;

struct RemovedAgentFiles {
    // The branch made for commits that only the worktree's detached HEAD held
    // (vorn/<id>-detached), which would otherwise be gone with the worktree.
    std::optional<std::string> kept_branch;
};

// Every failure is logged as a warning; a worktree, branch or scratch folder that should have gone
// and could not be deleted is answered as an error (the first such). A branch kept because commits
// would be lost, or a folder that is not Vorn's, is no failure. A worktree whose detached HEAD
// holds commits that could not be given a branch stays, and that is answered as the error.
Result<RemovedAgentFiles> remove_agent_files(RepoLocks& locks, StoppedAgent const& agent);

}

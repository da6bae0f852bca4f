#pragma once
// Giving up a merge that stopped on conflicts. A conflicted "git merge --squash" records no
// MERGE_HEAD, so "git merge --abort" refuses it; such a merge is undone with "git reset --merge".
// A squash whose conflicts were resolved and staged but not committed has neither MERGE_HEAD nor
// unmerged entries, only SQUASH_MSG: it is a merge in progress all the same.

#include "base/result.h"

#include <filesystem>
#include <string>

namespace vorn {

// True when the folder has a merge in progress that "merge --abort" knows (MERGE_HEAD exists).
bool merge_head_exists(std::filesystem::path const& folder);

// True when the folder's git folder holds this file (SQUASH_MSG, AUTO_MERGE, ...).
bool git_state_file_exists(std::filesystem::path const& folder, std::string const& name);

// A merge is in progress: MERGE_HEAD, unmerged entries in the index, or a squash not yet
// committed (SQUASH_MSG).
bool merge_in_progress(std::filesystem::path const& folder);

// A short text that changes whenever the merge's state in the folder changes: the index's entries
// (a file marked resolved, a stage) and the tracked files' contents against HEAD (an edit to a
// conflicted file). Two equal texts mean nobody touched the merge in between.
Result<std::string> merge_fingerprint(std::filesystem::path const& folder);

// "merge --abort" when MERGE_HEAD exists; "reset --merge" when the index holds unmerged entries or
// a squash is not yet committed (a squash never moves HEAD, so HEAD is the commit before it);
// otherwise "merge --abort" all the same, whose refusal (nothing to abort) is the answer, so staged
// work of the user's is never reset.
Result<void> abort_merge_in_progress(std::filesystem::path const& folder);

// Refuses, with "A merge into {branch} is in progress: finish or abort it first" (the branch HEAD is
// on), while a merge is in progress in the folder: work that stashes, checks out or commits there
// would end that merge silently.
Result<void> refuse_while_merging(std::filesystem::path const& folder);

}

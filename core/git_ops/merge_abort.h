#pragma once
// Giving up a merge that stopped on conflicts. A conflicted "git merge --squash" records no
// MERGE_HEAD, so "git merge --abort" refuses it; such a merge is undone with "git reset --merge".

#include "base/result.h"

#include <filesystem>

namespace vorn {

// True when the folder has a merge in progress that "merge --abort" knows (MERGE_HEAD exists).
bool merge_head_exists(std::filesystem::path const& folder);

// "merge --abort" when MERGE_HEAD exists; "reset --merge" when the index holds unmerged entries
// without it (a conflicted squash or stash pop); otherwise "merge --abort" all the same, whose
// refusal (nothing to abort) is the answer, so staged work of the user's is never reset.
Result<void> abort_merge_in_progress(std::filesystem::path const& folder);

}

#pragma once
// Putting a folder's uncommitted changes aside around a git operation and bringing them back. The
// entry made is remembered by its commit id, so the changes that come back are always the ones
// this operation put aside, whatever else was pushed onto the stash meanwhile.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vorn {

// "git stash push -m <message>". Answers the new entry's commit id, or nothing when git made no
// entry (nothing to save, only untracked files) or the push failed: the caller then goes on
// without a stash and must not pop anything later.
std::optional<std::string> push_auto_stash(std::filesystem::path const& folder, std::string const& message);

// Pops the entry with this commit id. Fails when the entry is no longer listed or git refuses the
// pop (the entry then stays in the stash list); the text says where the changes are.
Result<void> pop_auto_stash(std::filesystem::path const& folder, std::string const& stash_id);

// The text a caller adds to its own report when the pop failed.
std::string stash_not_restored_text(std::string const& stash_id, AppError const& reason);

}

#pragma once
// Putting a folder's uncommitted changes aside around a git operation and bringing them back. The
// entry made is remembered by its commit id, so the changes that come back are always the ones
// this operation put aside, whatever else was pushed onto the stash meanwhile.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// The user's changes put aside in two steps, so that the entry's commit id is known before anything
// in the folder changes: create_auto_stash makes the entry's commit ("git stash create"), touching
// nothing; store_auto_stash then lists it in the stash list under its own subject ("On <branch>:
// <message>", as "git stash push" lists it) and resets the tracked files to HEAD. create answers
// nothing when there is nothing to put aside (only untracked files). Both fail with git's reason;
// a store that fails after listing the entry (the reset failed) leaves it to the caller to pop.
Result<std::optional<std::string>> create_auto_stash(std::filesystem::path const& folder, std::string const& message);
Result<void> store_auto_stash(std::filesystem::path const& folder, std::string const& stash_id);

// Why the changes put aside did not come back: the entry stays in the stash list under its id.
struct StashNotRestored {
    std::string stash_id;
    std::string reason;             // git's own words, from both of its output streams
    std::vector<std::string> files; // the files the attempt left in conflict, if any

    // "Your uncommitted changes ... are kept in the stash as {id} ({reason}); files left in
    // conflict: a, b".
    std::string text() const;
};

// What became of the changes put aside.
struct StashPop {
    bool restored = false; // the entry was popped
    bool gone = false;     // the entry was no longer listed: someone took it already
    std::optional<StashNotRestored> kept;
};

// Pops the entry with this commit id with "--index", so staged changes come back staged. The
// entry's place in the list is looked up by its id right before the pop; an entry no longer
// listed is left alone. A pop git refuses or that conflicts keeps the entry, and says why.
StashPop pop_auto_stash(std::filesystem::path const& folder, std::string const& stash_id);

// The files the index holds unmerged, in git's order.
std::vector<std::string> unmerged_files(std::filesystem::path const& folder);

}

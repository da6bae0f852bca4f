#pragma once
// Bringing one agent branch back into the branch it started from, in the user's own checkout (the
// workspace): the user's uncommitted work is put aside first, what the agent left uncommitted is
// committed on its branch, the target is checked out and the branch is merged (squash or merge
// commit). Conflicts are reported, not resolved. Callers hold the workspace's repository write
// lock for the whole call.

#include "base/json.h"
#include "base/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class MergeStrategy { Squash,
    MergeCommit };

// Only exactly "MergeCommit" merges with a merge commit; anything else squashes.
MergeStrategy parse_merge_strategy(std::optional<std::string> const& text);

// Declaration order is the format's.
enum class ConflictType { BothModified,
    DeletedByUs,
    DeletedByThem,
    AddedByBoth };

struct ConflictInfo {
    std::string file_path;
    ConflictType conflict_type = ConflictType::BothModified;
    bool operator==(ConflictInfo const&) const = default;
};

std::string_view conflict_type_name(ConflictType type);
Json to_json(ConflictInfo const& conflict);

// The unmerged paths of "git status --porcelain" output, in line order.
std::vector<ConflictInfo> parse_conflicts(std::string_view porcelain);

// Success with commit_hash; failure with a non-empty conflicts list; failure with error (or none).
// A success may carry an error too: the user's changes could not be put back after the merge.
struct MergeResult {
    bool success = false;
    std::optional<std::string> commit_hash;
    std::optional<std::vector<ConflictInfo>> conflicts;
    std::optional<std::string> error;
};

Json to_json(MergeResult const& result);

inline constexpr std::string_view auto_stash_message = "vorn-auto-stash-for-merge";
inline constexpr std::string_view auto_commit_message = "wip: auto-commit before merge";

// Writes down, before the step it guards, what the next start needs should the program end there:
// the target's commit before the merge and the stash entry holding the user's changes (empty
// before that entry exists). Called once before anything changes, with no entry, and once more as
// soon as the entry's commit exists, before it is listed and before the folder changes. A failure
// ends the merge there, with nothing moved.
using MergeJournal = std::function<Result<void>(std::string const& pre_merge_commit, std::string const& stash_id)>;

struct MergeRequest {
    std::optional<std::filesystem::path> worktree; // the agent's folder, auto-committed when dirty
    std::filesystem::path workspace;
    std::string target; // the branch the agent started from
    std::string branch; // the agent's branch
    std::string message;
    MergeStrategy strategy = MergeStrategy::Squash;
    MergeJournal journal; // none: nothing is written down
};

struct MergeOutcome {
    MergeResult result;
    // The target's commit before the merge (absent when it could not be read).
    std::optional<std::string> pre_merge_hash;
    // The full hash of the commit the merge produced (on success).
    std::optional<std::string> merged_commit;
    // The stash entry holding the user's changes, left until the conflicted merge ends (aborted or
    // committed).
    std::optional<std::string> pending_stash;
    // On success with the user's changes put back: those changes as "git stash create" records
    // them, so that the undo of the merge can tell them from later edits.
    std::optional<std::string> restored_edits;
};

// Fails (with the user's changes put back first) when the target is gone (BranchNotFound "Branch
// '{}' no longer exists"), when the workspace cannot be read, or when the auto-commit, the
// checkout, starting git for the merge or reading the new HEAD fails. An unsuccessful merge is an
// outcome: after conflicts the merge stays in progress and the user's changes stay in the stash
// (pending_stash) until the merge is aborted; after any other failure the workspace is put back
// as before the merge and the changes restored.
Result<MergeOutcome> merge_agent_branch(MergeRequest const& request);

// The failure text of a squash that brings nothing in.
inline constexpr std::string_view nothing_to_squash_text = "No committed changes to merge \u2014 commit your changes first";

}

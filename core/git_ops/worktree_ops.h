#pragma once
// The git work of committing an agent's worktree and of taking that commit back. Neither knows of
// agents or locks; the commands around them do.

#include "base/json.h"
#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The answer of a commit: the abbreviated hash git prints, the message committed and the number of
// files the commit holds.
struct CommitResult {
    std::string hash;
    std::string message;
    uint32_t files_changed = 0;
};

Json to_json(CommitResult const& result);

// Stages and commits everything (no files, or an empty list) or only the given paths, whatever
// else is staged; refuses when they hold no change with NothingToCommit "No changes to commit";
// commits with the message (empty or absent: "Agent changes ({} files)" followed by the first ten
// names committed) and reads back the hash and the commit's file count.
Result<CommitResult> commit_worktree(std::filesystem::path const& folder, std::optional<std::string> const& message,
    std::optional<std::vector<std::string>> const& files);

// The first ten lines of "git diff --cached --name-only" output, in order.
std::vector<std::string> collect_staged_names(std::string_view name_listing);

// Lines of a --stat listing less its summary line, never below 0.
uint32_t count_stat_files(std::string_view stat_listing);

// Takes back HEAD with a mixed reset, leaving its changes in the worktree. With an expected hash,
// HEAD (abbreviated) must equal it once both are trimmed: "HEAD ({}) does not match expected
// commit ({}), aborting undo". Without one, HEAD must be ahead of base (the agent's source
// branch), so a commit of the branch the agent started from is never taken back.
Result<void> undo_worktree_commit(std::filesystem::path const& folder, std::optional<std::string> const& expected_hash,
    std::optional<std::string> const& base);

}

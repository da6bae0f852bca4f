#pragma once
// The records in which the core reports changed files, and the reader of git's "--numstat"
// output that fills them.

#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class FileChangeStatus { Added,
    Modified,
    Deleted,
    Renamed,
    Unknown };

struct FileChange {
    std::string path; // as git printed it: quoting and rename notation stay
    uint64_t insertions = 0;
    uint64_t deletions = 0;
    FileChangeStatus status = FileChangeStatus::Modified;
    bool committed = false;

    bool operator==(FileChange const&) const = default;
};

struct WorktreeDiff {
    std::string agent_id;
    std::string worktree_path;
    std::vector<FileChange> changes;
    uint64_t total_insertions = 0;
    uint64_t total_deletions = 0;
};

std::string_view status_name(FileChangeStatus status);
Json to_json(FileChange const& change);
Json to_json(std::vector<FileChange> const& changes);
Json to_json(WorktreeDiff const& diff);

// The record with its totals summed over changes.
WorktreeDiff make_worktree_diff(std::string agent_id, std::string worktree_path, std::vector<FileChange> changes);

// The status the counts alone give: only insertions is Added, only deletions Deleted, anything
// else (both, or neither as for a binary file or a mode change) Modified.
FileChangeStatus status_from_counts(uint64_t insertions, uint64_t deletions);

// One numstat line "insertions<TAB>deletions<TAB>path"; nothing for a line of fewer than three
// fields. Counts that do not parse (git's "-" for binary files) are 0.
std::optional<FileChange> parse_numstat_line(std::string_view line);

// Every line of a numstat listing that makes a record, in order.
std::vector<FileChange> parse_numstat(std::string_view text);

}

/*
 * Turns git's numstat text into FileChange records and writes those records out as JSON.
 * parse_numstat hands each line to parse_numstat_line, which also derives the status from the
 * counts. make_worktree_diff then adds up the counts, and to_json nests the list of changes inside
 * the finished diff. No state is kept between calls.
 */
#include "git_ops/file_change.h"

#include "git_ops/git_text.h"

namespace vorn {

std::string_view status_name(FileChangeStatus status)
{
    switch (status) {
    case FileChangeStatus::Added:
        return "Added";
    case FileChangeStatus::Modified:
        return "Modified";
    case FileChangeStatus::Deleted:
        return "Deleted";
    case FileChangeStatus::Renamed:
        return "Renamed";
    case FileChangeStatus::Unknown:
        return "Unknown";
    }
    // Reached only by a value outside the named ones, such as a cast integer.
    return "Unknown";
}

Json to_json(FileChange const& change)
{
    return Json {
        {"path", change.path},
        {"insertions", change.insertions},
        {"deletions", change.deletions},
        {"status", status_name(change.status)},
        {"committed", change.committed},
    };
}

Json to_json(std::vector<FileChange> const& changes)
{
    // Starting from an explicit array keeps an empty list an array in the output.
    Json list = Json::array();
    for (auto const& change : changes)
        list.push_back(to_json(change));
    return list;
}

Json to_json(WorktreeDiff const& diff)
{
    return Json {
        {"agent_id", diff.agent_id},
        {"worktree_path", diff.worktree_path},
        {"changes", to_json(diff.changes)},
        {"total_insertions", diff.total_insertions},
        {"total_deletions", diff.total_deletions},
    };
}

WorktreeDiff make_worktree_diff(std::string agent_id, std::string worktree_path, std::vector<FileChange> changes)
{
    // The totals are not given here, so they start at their default 0. The loop must read
    // diff.changes because the parameter has been moved from.
    WorktreeDiff diff {std::move(agent_id), std::move(worktree_path), std::move(changes)};
    for (auto const& change : diff.changes) {
        diff.total_insertions += change.insertions;
        diff.total_deletions += change.deletions;
    }
    return diff;
}

FileChangeStatus status_from_counts(uint64_t insertions, uint64_t deletions)
{
    if (insertions > 0 && deletions == 0)
        return FileChangeStatus::Added;
    if (insertions == 0 && deletions > 0)
        return FileChangeStatus::Deleted;
    return FileChangeStatus::Modified;
}

std::optional<FileChange> parse_numstat_line(std::string_view line)
{
    auto fields = split_fields(line);
    if (fields.size() < 3)
        return std::nullopt;
    FileChange change;
    change.insertions = parse_unsigned(fields[0]).value_or(0);
    change.deletions = parse_unsigned(fields[1]).value_or(0);
    // Fields after the third are dropped, so "1, 0, a, extra" gives the path "a".
    change.path = std::string(fields[2]);
    // Works on the parsed counts: "-" for both became 0 and 0, hence Modified. Renamed and Unknown
    // never come from here.
    change.status = status_from_counts(change.insertions, change.deletions);
    return change;
}

std::vector<FileChange> parse_numstat(std::string_view text)
{
    std::vector<FileChange> changes;
    for (auto line : split_lines(text))
        if (auto change = parse_numstat_line(line))
            changes.push_back(std::move(*change));
    return changes;
}

}

#include "git_ops/commit_files.h"

#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/run_together.h"

#include <algorithm>
#include <array>

namespace vorn {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

FileChangeStatus status_from_letter(std::string_view field)
{
    if (field.empty())
        return FileChangeStatus::Unknown;
    switch (field.front()) {
    case 'A': return FileChangeStatus::Added;
    case 'M': return FileChangeStatus::Modified;
    case 'D': return FileChangeStatus::Deleted;
    case 'R': return FileChangeStatus::Renamed;
    default: return FileChangeStatus::Unknown;
    }
}

}

Result<void> validate_commit_hash(std::string_view hash)
{
    bool valid = hash.size() >= 4 && hash.size() <= 40;
    for (char c : hash)
        valid = valid && is_hex_digit(c);
    if (!valid)
        return AppError {ErrorKind::InvalidPath, "Invalid commit hash: " + std::string(hash)};
    return {};
}

NameStatusMap parse_name_status(std::string_view listing)
{
    NameStatusMap kinds;
    for (auto line : split_lines(listing)) {
        auto fields = split_fields(line);
        if (fields.size() < 2)
            continue;
        kinds.insert_or_assign(std::string(fields.back()), status_from_letter(fields.front()));
    }
    return kinds;
}

std::optional<FileChange> parse_commit_numstat_line(std::string_view line, NameStatusMap const& kinds)
{
    // The counts and path read as in any numstat listing; the kind comes from the name-status
    // listing instead of the counts, Modified where that listing did not name the path.
    auto change = parse_numstat_line(line);
    if (!change)
        return std::nullopt;
    auto kind = kinds.find(change->path);
    change->status = kind == kinds.end() ? FileChangeStatus::Modified : kind->second;
    change->committed = true;
    return change;
}

std::vector<FileChange> collect_commit_numstat(std::string_view listing, NameStatusMap const& kinds)
{
    std::vector<FileChange> changes;
    for (auto line : split_lines(listing))
        if (auto change = parse_commit_numstat_line(line, kinds))
            changes.push_back(std::move(*change));
    return changes;
}

Result<std::vector<FileChange>> list_commit_files(std::string const& workspace_path, std::string const& commit_hash)
{
    TRY(validate_commit_hash(commit_hash));
    // A merge commit is shown against its first parent. "-m --first-parent" alone does not do
    // that for diff-tree (git lists the diff against every parent, one after the other, with
    // nothing between them once --no-commit-id is given); "--diff-merges=first-parent" does.
    auto listing = [&](char const* format) {
        return run_git(workspace_path, {"diff-tree", "--no-commit-id", "-r", format, "-m", "--first-parent",
                                           "--diff-merges=first-parent", commit_hash});
    };
    auto [numstat, name_status] = run_together([&] { return listing("--numstat"); }, [&] { return listing("--name-status"); });
    std::string numstat_text, name_status_text;
    if (numstat && name_status && !(numstat->empty() && name_status->empty())) {
        numstat_text = std::move(*numstat);
        name_status_text = std::move(*name_status);
    } else {
        // A commit without parent has nothing to compare with; --root compares it with nothing.
        numstat_text = run_git(workspace_path, {"diff-tree", "--root", "--no-commit-id", "-r", "--numstat", commit_hash}).value_or("");
        name_status_text = run_git(workspace_path, {"diff-tree", "--root", "--no-commit-id", "-r", "--name-status", commit_hash}).value_or("");
    }
    return collect_commit_numstat(numstat_text, parse_name_status(name_status_text));
}

Result<std::string> commit_file_diff(std::string const& workspace_path, std::string const& commit_hash,
    std::string const& file_path)
{
    TRY(validate_commit_hash(commit_hash));
    TRY(require_work_tree(workspace_path));
    auto against_parent = run_git(workspace_path, {"diff", commit_hash + "^1", commit_hash, "--", file_path});
    if (against_parent)
        return against_parent;
    return run_git(workspace_path, {"diff-tree", "--root", "-p", commit_hash, "--", file_path});
}

std::vector<std::string> parse_conflicted_paths(std::string_view status_listing)
{
    static constexpr std::array<std::string_view, 6> conflict_codes {"AA", "AU", "DU", "UA", "UD", "UU"};
    std::vector<std::string> paths;
    for (auto line : split_lines(status_listing)) {
        if (line.size() < 4)
            continue;
        auto code = line.substr(0, 2);
        if (std::find(conflict_codes.begin(), conflict_codes.end(), code) == conflict_codes.end())
            continue;
        paths.emplace_back(trim_white_space(line.substr(3)));
    }
    return paths;
}

}

#include "git_ops/diff_listing.h"

#include "git_ops/git_text.h"

#include <unordered_map>

namespace vorn {

std::string diff_subcommand(GitArguments const& revisions)
{
    bool against_work_tree = revisions.size() == 1 && !revisions.front().starts_with('-')
        && revisions.front().find("..") == std::string::npos;
    return against_work_tree ? "diff-index" : "diff";
}

GitArguments diff_listing_options() { return {"-z", "--raw", "--numstat", "-M"}; }

GitArguments listing_arguments(GitArguments const& revisions)
{
    GitArguments arguments {diff_subcommand(revisions)};
    for (auto& option : diff_listing_options())
        arguments.push_back(std::move(option));
    arguments.insert(arguments.end(), revisions.begin(), revisions.end());
    return arguments;
}

FileChangeStatus status_from_letter(std::string_view field)
{
    if (field.empty())
        return FileChangeStatus::Unknown;
    switch (field.front()) {
    case 'A':
        return FileChangeStatus::Added;
    case 'M':
        return FileChangeStatus::Modified;
    case 'D':
        return FileChangeStatus::Deleted;
    case 'R':
        return FileChangeStatus::Renamed;
    default:
        return FileChangeStatus::Unknown;
    }
}

DiffListing parse_diff_listing(std::string_view output)
{
    // With -z every path is a field of its own: a raw entry is ":<modes> <ids> <status>" followed
    // by its path (two paths for a rename or copy); a numstat entry is "<ins>\t<del>\t<path>", or
    // "<ins>\t<del>\t" followed by the old and the new path. Raw entries come first.
    auto fields = split_on(output, std::string_view("\0", 1));
    DiffListing listing;
    std::unordered_map<std::string, FileChangeStatus> kinds;
    size_t next = 0;
    auto take = [&]() -> std::optional<std::string_view> {
        if (next >= fields.size())
            return std::nullopt;
        return fields[next++];
    };
    while (auto field = take()) {
        if (field->empty())
            continue;
        if (field->front() == ':') {
            auto status = field->substr(field->rfind(' ') + 1);
            bool two_paths = status.starts_with('R') || status.starts_with('C');
            std::optional<std::string_view> old_path;
            if (two_paths)
                old_path = take();
            auto path = take();
            if (!path || (two_paths && !old_path))
                break;
            kinds.insert_or_assign(std::string(*path), status_from_letter(status));
            if (two_paths && status.starts_with('R'))
                listing.renamed_from.insert_or_assign(std::string(*path), std::string(*old_path));
            continue;
        }
        auto counts = split_fields(*field);
        if (counts.size() < 3)
            continue;
        std::optional<std::string_view> path = counts[2];
        if (path->empty()) {
            auto old_path = take();
            path = take();
            if (!old_path || !path)
                break;
        }
        FileChange change;
        change.path = std::string(*path);
        change.insertions = parse_unsigned(counts[0]).value_or(0);
        change.deletions = parse_unsigned(counts[1]).value_or(0);
        auto kind = kinds.find(change.path);
        change.status = kind == kinds.end() ? FileChangeStatus::Modified : kind->second;
        listing.changes.push_back(std::move(change));
    }
    return listing;
}

namespace {

bool shows_new_file(std::string_view diff)
{
    // The header of a diff of one file: "diff --git ..." then, for an addition, "new file mode".
    auto line_end = diff.find('\n');
    return line_end != std::string_view::npos && diff.substr(line_end + 1).starts_with("new file mode");
}

GitArguments diff_arguments(GitArguments const& revisions, std::vector<std::string> const& paths, bool detect_renames)
{
    GitArguments arguments {diff_subcommand(revisions)};
    if (arguments.front() == "diff-index")
        arguments.push_back("-p");
    if (detect_renames)
        arguments.push_back("-M");
    arguments.insert(arguments.end(), revisions.begin(), revisions.end());
    arguments.push_back("--");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    return arguments;
}

}

Result<ProcessOutput> path_diff(std::filesystem::path const& folder, GitArguments const& revisions,
    std::string const& file_path)
{
    auto output = TRY(start_git(folder, diff_arguments(revisions, {file_path}, false)));
    if (output.exit_code != 0 || !shows_new_file(output.stdout_text))
        return output;
    // A new path may be the new name of a renamed file: the whole listing says, since a listing
    // limited to the one path cannot see where it came from.
    auto listing = start_git(folder, listing_arguments(revisions));
    if (!listing || listing->exit_code != 0)
        return output;
    auto renamed = parse_diff_listing(listing->stdout_text).renamed_from;
    auto source = renamed.find(file_path);
    if (source == renamed.end())
        return output;
    auto rename = start_git(folder, diff_arguments(revisions, {source->second, file_path}, true));
    if (!rename || rename->exit_code != 0)
        return output;
    return rename;
}

}

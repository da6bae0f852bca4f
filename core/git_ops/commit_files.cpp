#include "git_ops/commit_files.h"

#include "git_ops/diff_listing.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

#include <algorithm>
#include <array>

namespace vorn {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}

Result<void> validate_commit_hash(std::string_view hash)
{
    bool valid = hash.size() >= 4 && hash.size() <= 40;
    for (char c : hash)
        valid = valid && is_hex_digit(c);
    if (!valid)
        return AppError {ErrorKind::InvalidPath, "Invalid commit hash: " + shown_argument(hash)};
    return {};
}

Result<std::vector<FileChange>> list_commit_files(std::string const& workspace_path, std::string const& commit_hash)
{
    TRY(validate_commit_hash(commit_hash));
    auto listing = [&](GitArguments arguments) {
        for (auto& option : diff_listing_options())
            arguments.push_back(std::move(option));
        arguments.push_back(commit_hash);
        // Untrimmed: with -z a path may end in a blank.
        return git_answer(start_git(workspace_path, std::move(arguments)));
    };
    // A merge commit is shown against its first parent. "-m --first-parent" alone does not do
    // that for diff-tree (git lists the diff against every parent, one after the other, with
    // nothing between them once --no-commit-id is given); "--diff-merges=first-parent" does.
    auto output = listing({"diff-tree", "--no-commit-id", "-r", "-m", "--first-parent", "--diff-merges=first-parent"});
    // A commit without parent has nothing to compare with; --root compares it with nothing.
    if (!output || output->empty())
        output = listing({"diff-tree", "--root", "--no-commit-id", "-r"});
    auto changes = parse_diff_listing(output.value_or("")).changes;
    for (auto& change : changes)
        change.committed = true;
    return changes;
}

Result<std::string> commit_file_diff(std::string const& workspace_path, std::string const& commit_hash,
    std::string const& file_path)
{
    TRY(validate_commit_hash(commit_hash));
    TRY(require_work_tree(workspace_path));
    // git's text byte for byte: a diff ends with its line break, and that is part of it.
    auto against_parent = git_answer(path_diff(workspace_path, {commit_hash + "^1", commit_hash}, file_path));
    if (against_parent)
        return against_parent;
    return git_answer(start_git(workspace_path, {"diff-tree", "--root", "-p", commit_hash, "--", file_path}));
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

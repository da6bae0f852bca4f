#include "git_ops/file_diff.h"

#include "git_ops/diff_listing.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/worktree_changes.h"
#include "platform/process.h"

namespace vorn {

namespace {

// Whether inner is folder itself or lies below it; both already resolved.
bool lies_inside(std::filesystem::path const& inner, std::filesystem::path const& folder)
{
    auto folder_it = folder.begin();
    auto inner_it = inner.begin();
    for (; folder_it != folder.end(); ++folder_it, ++inner_it) {
        // A trailing separator leaves an empty last component.
        if (folder_it->empty() && std::next(folder_it) == folder.end())
            break;
        if (inner_it == inner.end() || *inner_it != *folder_it)
            return false;
    }
    return true;
}

bool is_new_file_entry(std::filesystem::path const& folder, std::string const& file_path)
{
    std::filesystem::path relative(file_path);
    if (file_path.empty() || relative.is_absolute())
        return false;
    std::error_code ec;
    auto root = std::filesystem::canonical(folder, ec);
    if (ec)
        return false;
    // The folder holding the entry must lie inside; the entry itself may be a link, which is
    // shown as a link and never followed.
    // shown as a link and never followed. The parent is resolved as the system resolves it when
    // git opens the path (links first, then ".."), not lexically.
    auto joined = root / relative;
    auto name = joined.filename();
    if (name.empty() || name == "." || name == "..")
        return false;
    auto parent = std::filesystem::canonical(joined.parent_path(), ec);
    if (ec || !lies_inside(parent, root))
        return false;
    auto status = std::filesystem::symlink_status(parent / name, ec);
    return !ec && (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status));
}

}

std::string untracked_file_diff(std::filesystem::path const& folder, std::string const& file_path)
{
    // Only regular files and links: a named pipe would block git's read for ever.
    if (!is_new_file_entry(folder, file_path))
        return {};
    auto output = start_git(folder, {"diff", "--no-index", "--", "/dev/null", file_path});
    // git answers 1 when the two sides differ, which a new file always does.
    if (!output || output->exit_code != 1)
        return {};
    return std::move(output->stdout_text);
}

Result<std::string> worktree_file_diff(std::filesystem::path const& folder, std::string const& file_path,
    std::optional<std::string> const& base)
{
    if (!path_exists(folder))
        return AppError {ErrorKind::WorktreeGone, folder.string()};
    if (!TRY(inside_work_tree(folder)))
        return untracked_file_diff(folder, file_path);
    auto working = path_diff(folder, {"HEAD"}, file_path);
    if (!working)
        return git_diff_start_failure(std::move(working).error());
    // The exit code is not looked at: a repository without a commit prints nothing.
    if (!working->stdout_text.empty())
        return std::move(working->stdout_text);
    // A file the agent already committed: its change against the branch it started from.
    if (base && !base->empty() && !base->starts_with('-')) {
        auto committed = path_diff(folder, {*base + "...HEAD"}, file_path);
        if (committed && committed->exit_code == 0 && !committed->stdout_text.empty())
            return std::move(committed->stdout_text);
    }
    return untracked_file_diff(folder, file_path);
}

}

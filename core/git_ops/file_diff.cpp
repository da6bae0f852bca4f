#include "git_ops/file_diff.h"

#include "base/file_io.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/worktree_changes.h"
#include "platform/process.h"

namespace vorn {

namespace {

std::string diff_header(std::string_view file_path)
{
    std::string text = "diff --git a/";
    text += file_path;
    text += " b/";
    text += file_path;
    text += "\nnew file mode 100644\n";
    return text;
}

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

}

std::string new_file_diff_text(std::string_view file_path, std::string_view content)
{
    // Lines end at "\n" with one "\r" before it dropped; a final line feed makes no extra line.
    auto lines = split_lines(content);
    std::string text = diff_header(file_path);
    text += "--- /dev/null\n+++ b/";
    text += file_path;
    text += "\n@@ -0,0 +1," + std::to_string(lines.size()) + " @@\n";
    for (auto line : lines) {
        text += '+';
        text += line;
        text += '\n';
    }
    return text;
}

std::string binary_file_notice(std::string_view file_path)
{
    return diff_header(file_path) + "Binary file " + std::string(file_path) + " added";
}

std::optional<std::string> read_file_inside(std::filesystem::path const& folder, std::string const& file_path)
{
    std::filesystem::path relative(file_path);
    if (file_path.empty() || relative.is_absolute())
        return std::nullopt;
    std::error_code ec;
    auto root = std::filesystem::canonical(folder, ec);
    if (ec)
        return std::nullopt;
    auto target = std::filesystem::canonical(root / relative, ec);
    if (ec || !lies_inside(target, root))
        return std::nullopt;
    // Only regular files: a named pipe would block the read for ever.
    if (!std::filesystem::is_regular_file(target, ec))
        return std::nullopt;
    auto bytes = read_file(target);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::string untracked_file_diff(std::filesystem::path const& folder, std::string const& file_path)
{
    auto bytes = read_file_inside(folder, file_path);
    if (!bytes)
        return {};
    if (decode_utf8_lossy(*bytes) != *bytes)
        return binary_file_notice(file_path);
    return new_file_diff_text(file_path, *bytes);
}

Result<std::string> worktree_file_diff(std::filesystem::path const& folder, std::string const& file_path)
{
    if (!path_exists(folder))
        return AppError {ErrorKind::WorktreeGone, folder.string()};
    if (!TRY(inside_work_tree(folder)))
        return untracked_file_diff(folder, file_path);
    auto output = start_git(folder, {"diff", "HEAD", "--", file_path});
    if (!output)
        return git_diff_start_failure(std::move(output).error());
    // The exit code is not looked at: a repository without a commit, or a file git knows nothing
    // of, prints nothing and gets the made-up diff.
    if (!output->stdout_text.empty())
        return std::move(output->stdout_text);
    return untracked_file_diff(folder, file_path);
}

}

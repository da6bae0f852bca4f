/*
 * Commits an agent's worktree and takes such a commit back, by running git step by step and
 * stopping at the first required step that fails. A commit goes from staging through a check for
 * changes and the choice of a message to the commit itself, and then reads the result back from
 * HEAD. The undo first makes sure that HEAD is the commit meant and only then resets.
 */
#include "git_ops/worktree_ops.h"

#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

namespace vorn {

namespace {

constexpr size_t listed_names = 10;

// The arguments followed by "--" and the chosen paths, or as they are when everything counts.
GitArguments limited_to(GitArguments arguments, std::vector<std::string> const* paths)
{
    if (paths) {
        arguments.push_back("--");
        arguments.insert(arguments.end(), paths->begin(), paths->end());
    }
    return arguments;
}

// Reads the index, so the files must be staged first. The count covers all of them while the names
// stop at listed_names: 12 staged files give "Agent changes (12 files)" and ten names. If git
// fails here the text is merely poorer, and the commit goes on.
std::string default_message(std::filesystem::path const& folder, std::vector<std::string> const* paths)
{
    auto stat = run_git(folder, limited_to({"diff", "--cached", "--stat"}, paths)).value_or("");
    auto names = run_git(folder, limited_to({"diff", "--cached", "--name-only"}, paths)).value_or("");
    std::string message = "Agent changes (" + std::to_string(count_stat_files(stat)) + " files)\n\n";
    auto kept = collect_staged_names(names);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            message += '\n';
        message += kept[i];
    }
    return message;
}

}

Json to_json(CommitResult const& result)
{
    return Json {{"hash", result.hash}, {"message", result.message}, {"files_changed", result.files_changed}};
}

std::vector<std::string> collect_staged_names(std::string_view name_listing)
{
    std::vector<std::string> names;
    for (auto line : split_lines(name_listing)) {
        if (names.size() == listed_names)
            break;
        names.emplace_back(line);
    }
    return names;
}

uint32_t count_stat_files(std::string_view stat_listing)
{
    auto lines = split_lines(stat_listing).size();
    // The test for 0 keeps the unsigned subtraction from wrapping; 4 lines are 3 files and the
    // summary.
    return lines == 0 ? 0 : static_cast<uint32_t>(lines - 1);
}

Result<CommitResult> commit_worktree(std::filesystem::path const& folder, std::optional<std::string> const& message,
    std::optional<std::vector<std::string>> const& files)
{
    // With chosen files, the commit holds those files and nothing else the agent had staged:
    // "git commit -- <paths>" takes only them, and the rest stays staged as it was.
    auto const* chosen = files && !files->empty() ? &*files : nullptr;
    // Chosen files are staged too, because "git commit -- <paths>" does not accept a path git does
    // not know yet.
    TRY(run_git(folder, chosen ? limited_to({"add"}, chosen) : GitArguments {"add", "-A"}));
    if (TRY(run_git(folder, limited_to({"status", "--porcelain"}, chosen))).empty())
        return AppError {ErrorKind::NothingToCommit, "No changes to commit"};

    CommitResult result;
    result.message = message && !message->empty() ? *message : default_message(folder, chosen);
    // The message goes through standard input, so line breaks or a leading dash in it cannot
    // disturb the command line.
    TRY(run_git_with_stdin(folder, limited_to({"commit", "-F", "-"}, chosen), result.message));
    result.hash = TRY(run_git(folder, {"rev-parse", "--short", "HEAD"}));
    result.files_changed = count_stat_files(run_git(folder, {"diff", "--stat", "HEAD~1..HEAD"}).value_or(""));
    return result;
}

Result<void> undo_worktree_commit(std::filesystem::path const& folder, std::optional<std::string> const& expected_hash,
    std::optional<std::string> const& base)
{
    if (expected_hash) {
        auto head = TRY(run_git(folder, {"rev-parse", "--short", "HEAD"}));
        auto wanted = trim_white_space(*expected_hash);
        auto actual = trim_white_space(head);
        if (actual != wanted)
            return AppError::message("HEAD (" + std::string(actual) + ") does not match expected commit ("
                + std::string(wanted) + "), aborting undo");
    } else {
        if (!base)
            return AppError::message("No source branch recorded, aborting undo");
        // The base becomes part of a git argument, so it is checked before the next command uses
        // it.
        TRY(check_branch_argument(*base));
        auto ahead = TRY(run_git(folder, {"rev-list", "--count", *base + "..HEAD", "--"}));
        // Output that is not a number counts as 0 and so refuses the undo.
        if (parse_unsigned(ahead).value_or(0) == 0)
            return AppError::message("HEAD has no commit beyond " + *base + ", aborting undo");
    }
    // Takes back one commit, however far the branch is ahead.
    TRY(run_git(folder, {"reset", "HEAD~1"}));
    return {};
}

}

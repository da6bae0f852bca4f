#include "git_ops/merge_abort.h"

#include "git_ops/git_runner.h"

namespace vorn {

namespace {

bool has_unmerged_entries(std::filesystem::path const& folder)
{
    auto unmerged = run_git(folder, {"ls-files", "--unmerged"});
    return unmerged && !unmerged->empty();
}

}

bool merge_head_exists(std::filesystem::path const& folder)
{
    auto head = run_git_status(folder, {"rev-parse", "-q", "--verify", "MERGE_HEAD"});
    return head && head->success;
}

bool git_state_file_exists(std::filesystem::path const& folder, std::string const& name)
{
    auto path = run_git(folder, {"rev-parse", "--git-path", name});
    if (!path)
        return false;
    std::error_code error;
    return std::filesystem::exists(folder / *path, error);
}

bool merge_in_progress(std::filesystem::path const& folder)
{
    return merge_head_exists(folder) || has_unmerged_entries(folder) || git_state_file_exists(folder, "SQUASH_MSG");
}

Result<std::string> merge_fingerprint(std::filesystem::path const& folder)
{
    // Plumbing only: "git status" or "git diff" would refresh the index and, for that moment, hold
    // its lock, so a "git add" of the user's in the same instant would fail on index.lock. The
    // index's entries with their stages, and the patch of the tracked files against HEAD, which
    // diff-index computes from the contents (a file whose times alone changed adds nothing).
    auto head = run_git(folder, {"rev-parse", "--verify", "--quiet", "HEAD"}).value_or("");
    auto index = TRY(run_git(folder, {"ls-files", "--stage", "-z"}));
    auto contents = TRY(run_git(folder, {"diff-index", "-p", "--binary", "HEAD"}));
    return run_git_with_stdin(folder, {"hash-object", "--stdin"}, head + "\n" + index + "\n" + contents);
}

Result<void> abort_merge_in_progress(std::filesystem::path const& folder)
{
    if (!merge_head_exists(folder) && (has_unmerged_entries(folder) || git_state_file_exists(folder, "SQUASH_MSG"))) {
        TRY(run_git(folder, {"reset", "--merge"}));
        return {};
    }
    TRY(run_git(folder, {"merge", "--abort"}));
    return {};
}

Result<void> refuse_while_merging(std::filesystem::path const& folder)
{
    if (!merge_in_progress(folder))
        return {};
    auto branch = run_git(folder, {"symbolic-ref", "--short", "-q", "HEAD"});
    std::string name = branch && !branch->empty() ? *branch : std::string("HEAD");
    return AppError::message("A merge into " + name + " is in progress: finish or abort it first");
}

}

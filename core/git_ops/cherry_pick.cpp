#include "git_ops/cherry_pick.h"

#include "base/app_error.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

#include <string_view>

namespace vorn {

namespace {

// The first path of "git status --porcelain -z" output: entries are "XY path", each ended by NUL,
// a rename or copy followed by its original path as one more field.
std::optional<std::string> first_listed_path(std::string_view listing)
{
    for (auto entry : split_on(listing, std::string_view("\0", 1)))
        if (entry.size() > 3)
            return std::string(entry.substr(3));
    return std::nullopt;
}

Result<void> refuse_uncommitted(std::filesystem::path const& workspace, std::vector<std::string> const& files)
{
    // "git checkout <branch> -- <paths>" overwrites the work tree and the index without asking.
    GitArguments status {"status", "--porcelain", "-z", "--untracked-files=all", "--ignored=matching", "--"};
    status.insert(status.end(), files.begin(), files.end());
    auto listing = TRY(git_answer(start_git(workspace, std::move(status))));
    if (auto path = first_listed_path(listing))
        return AppError::message("Uncommitted changes to " + shown_path(*path) + " would be overwritten");
    return {};
}

}

Result<CommitResult> cherry_pick_files_into(std::filesystem::path const& workspace, CherryPick const& pick)
{
    TRY(refuse_uncommitted(workspace, pick.files));
    TRY(run_git(workspace, {"checkout", pick.source_branch}));
    GitArguments take {"checkout", pick.agent_branch, "--"};
    take.insert(take.end(), pick.files.begin(), pick.files.end());
    TRY(run_git(workspace, std::move(take)));
    // Only the named paths go into the commit; whatever the user staged stays staged.
    GitArguments commit {"commit", "-F", "-", "--"};
    commit.insert(commit.end(), pick.files.begin(), pick.files.end());
    TRY(run_git_with_stdin(workspace, std::move(commit), pick.message));

    CommitResult result;
    result.hash = TRY(run_git(workspace, {"rev-parse", "--short", "HEAD"}));
    result.message = pick.message;
    result.files_changed = static_cast<uint32_t>(pick.files.size());
    return result;
}

}

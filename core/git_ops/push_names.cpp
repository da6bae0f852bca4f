/*
 * Checks branch and remote names before a push uses them, and builds the refspec that spells out
 * both sides. Each check tests the plain argument before it starts git.
 */
#include "git_ops/push_names.h"

#include "base/app_error.h"
#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

namespace vorn {

Result<void> check_branch_name(std::filesystem::path const& folder, std::string_view branch)
{
    TRY(check_branch_argument(branch));
    auto invalid = AppError {ErrorKind::InvalidPath, "Invalid branch name: " + shown_argument(branch)};
    // git accepts "+main" as a branch name, but a leading "+" in a refspec means force.
    if (branch.starts_with('+'))
        return invalid;
    auto checked = TRY(run_git_status(folder, {"check-ref-format", "--branch", std::string(branch)}));
    if (!checked.success || checked.output != branch)
        return invalid;
    return {};
}

Result<void> check_configured_remote(std::filesystem::path const& folder, std::string_view remote)
{
    TRY(check_remote_argument(remote));
    auto listing = TRY(run_git(folder, {"remote"}));
    // Only a whole-line match counts, so a path or address that git push would accept is refused.
    for (auto name : split_lines(listing))
        if (name == remote)
            return {};
    return AppError {ErrorKind::InvalidPath, "Invalid remote name: " + shown_argument(remote)};
}

std::string branch_refspec(std::string_view branch)
{
    std::string ref = "refs/heads/" + std::string(branch);
    return ref + ":" + ref;
}

}

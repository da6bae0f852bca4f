#include "git_ops/push.h"

#include "git_ops/default_branch.h"
#include "git_ops/push_names.h"

namespace vorn {

Json to_json(PushResult const& result)
{
    return Json {
        {"success", result.success},
        {"remote", result.remote},
        {"branch", result.branch},
        {"error", result.error ? Json(*result.error) : Json(nullptr)},
    };
}

Result<PushResult> push_with_upstream(std::filesystem::path const& folder, std::optional<std::string> branch,
    std::optional<std::string> remote, std::chrono::milliseconds time_limit)
{
    // Names git would read as options are refused before git runs at all.
    if (branch)
        TRY(check_branch_argument(*branch));
    if (remote)
        TRY(check_remote_argument(*remote));
    if (branch)
        TRY(check_branch_name(folder, *branch));
    if (remote)
        TRY(check_configured_remote(folder, *remote));
    PushResult result;
    if (remote)
        result.remote = std::move(*remote);
    else
        result.remote = TRY(default_remote(folder));
    if (branch)
        result.branch = std::move(*branch);
    else
        result.branch = TRY(run_git(folder, {"rev-parse", "--abbrev-ref", "HEAD"}));
    // What git answered itself could still read as an option.
    TRY(check_remote_argument(result.remote));
    TRY(check_branch_argument(result.branch));

    // On a detached head git answers "HEAD", which git push refuses to push anywhere as it is;
    // every branch is named in full, so the push writes that one branch and nothing else.
    bool detached = !branch && result.branch == "HEAD";
    if (!branch && !detached)
        TRY(check_branch_name(folder, result.branch));
    auto target = detached ? result.branch : branch_refspec(result.branch);
    auto pushed = TRY(run_git_status(folder, {"push", "-u", result.remote, target}, RemoteRun {"git push", time_limit}));
    result.success = pushed.success;
    if (!pushed.success)
        result.error = std::move(pushed.error);
    return result;
}

Result<void> push_for_pull_request(std::filesystem::path const& folder, std::string const& branch,
    std::chrono::milliseconds time_limit)
{
    auto pushed = TRY(push_with_upstream(folder, branch, std::nullopt, time_limit));
    if (!pushed.success)
        return AppError {ErrorKind::PushRejected, pushed.error.value_or("")};
    return {};
}

}

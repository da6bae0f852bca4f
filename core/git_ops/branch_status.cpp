#include "git_ops/branch_status.h"

#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

#include <algorithm>
#include <shared_mutex>

namespace vorn {

Json to_json(BranchStatus const& status)
{
    return Json {
        {"ahead", status.ahead},
        {"behind", status.behind},
        {"local_branch", status.local_branch},
        {"remote_branch", status.remote_branch ? Json(*status.remote_branch) : Json(nullptr)},
        {"has_remote", status.has_remote},
        {"push_remote", status.push_remote ? Json(*status.push_remote) : Json(nullptr)},
    };
}

std::pair<uint32_t, uint32_t> parse_left_right_counts(std::string_view counts)
{
    auto pieces = split_fields(counts);
    uint32_t ahead = parse_unsigned32(pieces[0]).value_or(0);
    uint32_t behind = pieces.size() > 1 ? parse_unsigned32(pieces[1]).value_or(0) : 0;
    return {ahead, behind};
}

std::vector<std::string> parse_remote_branch_listing(std::string_view listing)
{
    std::vector<std::string> names;
    for (auto line : split_lines(listing)) {
        auto slash = line.find('/');
        if (line.empty() || slash == std::string_view::npos)
            continue;
        // A remote's HEAD entry ("origin/HEAD"; newer git prints it as just "origin", which the
        // slash test drops) names no branch of its own; git allows no branch named HEAD itself.
        // Real branches that merely contain "HEAD", such as fix-HEADER or feature/HEAD, stay.
        auto name = line.substr(slash + 1);
        if (name == "HEAD")
            continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

Result<BranchStatus> branch_status(RepoLocks& locks, std::string const& workspace_path)
{
    auto lock = locks.lock_for(workspace_path);
    std::shared_lock guard(*lock);

    BranchStatus status;
    status.local_branch = run_git(workspace_path, {"rev-parse", "--abbrev-ref", "HEAD"}).value_or("HEAD");
    auto remotes = TRY(run_git(workspace_path, {"remote"}));
    if (remotes.empty())
        return status;
    status.has_remote = true;
    status.push_remote = choose_remote(remotes);

    // The network part runs without the lock: a remote that is slow to answer must not keep a
    // commit or merge of this repository waiting. git keeps its own ref updates consistent.
    guard.unlock();
    fetch_quietly(workspace_path);
    guard.lock();
    auto upstream = run_git(workspace_path, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{u}"});
    if (!upstream)
        return status;
    auto counts = run_git(workspace_path, {"rev-list", "--left-right", "--count", "HEAD..." + *upstream})
                      .value_or("0\t0");
    std::tie(status.ahead, status.behind) = parse_left_right_counts(counts);
    status.remote_branch = std::move(*upstream);
    return status;
}

Result<std::vector<std::string>> list_remote_branches(RepoLocks& locks, std::string const& workspace_path)
{
    auto lock = locks.lock_for(workspace_path);
    std::shared_lock guard(*lock);
    auto listing = TRY(run_git(workspace_path, {"branch", "-r", "--format=%(refname:short)"}));
    return parse_remote_branch_listing(listing);
}

}

#include "git_ops/auto_stash.h"

#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

namespace vorn {

namespace {

std::optional<std::string> stash_top(std::filesystem::path const& folder)
{
    auto top = run_git_status(folder, {"rev-parse", "-q", "--verify", "refs/stash"});
    if (!top || !top->success || top->output.empty())
        return std::nullopt;
    return top->output;
}

}

std::optional<std::string> push_auto_stash(std::filesystem::path const& folder, std::string const& message)
{
    auto before = stash_top(folder);
    if (!run_git(folder, {"stash", "push", "-m", message}))
        return std::nullopt;
    auto after = stash_top(folder);
    if (!after || after == before)
        return std::nullopt;
    return after;
}

Result<void> pop_auto_stash(std::filesystem::path const& folder, std::string const& stash_id)
{
    auto listing = TRY(run_git(folder, {"stash", "list", "--format=%H"}));
    auto lines = split_lines(listing);
    for (size_t index = 0; index < lines.size(); ++index) {
        if (trim_white_space(lines[index]) != stash_id)
            continue;
        TRY(run_git(folder, {"stash", "pop", "stash@{" + std::to_string(index) + "}"}));
        return {};
    }
    return AppError::message("the stash entry is no longer listed");
}

std::string stash_not_restored_text(std::string const& stash_id, AppError const& reason)
{
    return "Your uncommitted changes were put aside for the merge but could not be restored; they are kept "
           "in the stash as "
        + stash_id + " (" + reason.shown() + ")";
}

}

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

Result<void> abort_merge_in_progress(std::filesystem::path const& folder)
{
    if (!merge_head_exists(folder) && has_unmerged_entries(folder)) {
        TRY(run_git(folder, {"reset", "--merge"}));
        return {};
    }
    TRY(run_git(folder, {"merge", "--abort"}));
    return {};
}

}

#include "flows/merge_abort_answer.h"

#include "flows/merge_stash_settle.h"

namespace vorn {

Result<Json> answer_after_abort(AppState& state, Host& host, std::filesystem::path const& workspace)
{
    std::string kept;
    std::vector<SettledStash> not_restored;
    for (auto& settled : settle_merge_stashes_locked(state, host, workspace)) {
        if (!settled.kept_text)
            continue;
        kept += (kept.empty() ? "" : "; ") + *settled.kept_text;
        not_restored.push_back(std::move(settled));
    }
    // Told twice on purpose: the page drops the answer of an abort it makes while closing.
    queue_merge_stash_reports(state, not_restored);
    announce_merge_stash_reports(state, host);
    if (!kept.empty())
        return AppError::message("Merge aborted. " + kept);
    return Json(nullptr);
}

}

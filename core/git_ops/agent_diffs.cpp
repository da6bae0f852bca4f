#include "git_ops/agent_diffs.h"

#include "base/each_bounded.h"
#include "git_ops/git_runner.h"
#include "git_ops/worktree_changes.h"

#include <unordered_set>

namespace vorn {

Result<WorktreeDiff> agent_worktree_diff(AgentDiffTarget const& target)
{
    if (!target.folder)
        return make_worktree_diff(target.agent_id, "", {});
    auto changes = TRY(worktree_changes(*target.folder));
    return make_worktree_diff(target.agent_id, *target.folder, std::move(changes));
}

Result<WorktreeDiff> agent_branch_diff(AgentDiffTarget const& target)
{
    if (!target.folder)
        return make_worktree_diff(target.agent_id, "", {});
    auto changes = TRY(branch_changes(*target.folder, target.base));
    return make_worktree_diff(target.agent_id, *target.folder, std::move(changes));
}

std::vector<FileChange> combine_branch_and_working(std::vector<FileChange> branch, std::vector<FileChange> const& working)
{
    std::unordered_set<std::string> working_paths;
    for (auto const& change : working)
        working_paths.insert(change.path);
    std::unordered_set<std::string> branch_paths;
    for (auto& change : branch) {
        change.committed = !working_paths.contains(change.path);
        branch_paths.insert(change.path);
    }
    // A file changed on the branch and again since keeps the branch's counts, listed once.
    for (auto const& change : working)
        if (!branch_paths.contains(change.path))
            branch.push_back(change);
    return branch;
}

std::vector<WorktreeDiff> unified_diffs(std::vector<AgentDiffTarget> const& targets)
{
    // Each target's git runs touch only its own folder, so several targets are read at once (as
    // many as there are cores, up to 8); every answer has the slot of its target, and the records
    // come out in target order. Whether the folder is a work tree is asked once for both readers.
    std::vector<std::optional<WorktreeDiff>> slots(targets.size());
    for_each_index_bounded(targets.size(), parallel_read_width(8), [&](size_t index) {
        auto const& target = targets[index];
        if (!target.folder || target.folder->empty() || !path_exists(*target.folder))
            return;
        auto work_tree = inside_work_tree(*target.folder);
        if (!work_tree)
            return;
        if (!*work_tree) {
            slots[index] = make_worktree_diff(target.agent_id, *target.folder, {});
            return;
        }
        auto branch = branch_changes(*target.folder, target.base, WorkTreeCheck::Known);
        if (!branch)
            return;
        auto working = worktree_changes(*target.folder, WorkTreeCheck::Known);
        if (!working)
            return;
        slots[index] = make_worktree_diff(target.agent_id, *target.folder,
            combine_branch_and_working(std::move(*branch), *working));
    });
    std::vector<WorktreeDiff> records;
    for (auto& slot : slots)
        if (slot)
            records.push_back(std::move(*slot));
    return records;
}

}

#include "git_ops/merge_flow.h"

#include "base/ignore_error.h"
#include "git_ops/auto_stash.h"
#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/merge_abort.h"
#include "git_ops/worktree_branch.h"

#include <utility>

namespace vorn {

namespace {

namespace fs = std::filesystem;

// Either the merge went through, or it failed with a text (possibly empty).
struct MergeStep {
    bool success = false;
    std::string failure;
};

Result<MergeStep> run_merge(MergeRequest const& request)
{
    auto const& workspace = request.workspace;
    if (request.strategy == MergeStrategy::MergeCommit) {
        // --no-ff: a merge commit is asked for, so there is one (with its message) even where git
        // could fast-forward.
        auto merge = TRY(run_git_status(workspace, {"merge", "--no-ff", request.branch, "-m", request.message}));
        return MergeStep {merge.success, merge.success ? std::string() : merge.error};
    }
    auto squash = TRY(run_git_status(workspace, {"merge", "--squash", request.branch}));
    if (!squash.success)
        return MergeStep {false, squash.error};
    auto staged = run_git_status(workspace, {"diff", "--cached", "--quiet"});
    if (staged && staged->success)
        return MergeStep {false, std::string(nothing_to_squash_text)};
    auto commit = run_git_with_stdin(workspace, {"commit", "-F", "-"}, request.message);
    if (!commit)
        return MergeStep {false, commit.error().shown()};
    return MergeStep {true, {}};
}

// Commits what the agent left uncommitted. A status or add that fails is the merge's failure: the
// merge would otherwise go on without the agent's latest work.
Result<void> auto_commit_worktree(fs::path const& worktree)
{
    if (TRY(run_git(worktree, {"status", "--porcelain"})).empty())
        return {};
    TRY(run_git(worktree, {"add", "-A"}));
    auto commit = run_git_with_stdin(worktree, {"commit", "-F", "-"}, std::string(auto_commit_message));
    if (!commit && commit.error().kind != ErrorKind::NothingToCommit)
        return std::move(commit).error();
    return {};
}

// Whether the workspace holds no tracked changes (untracked files aside): then everything the
// index and the tracked files hold after a failed merge came from that merge.
bool tracked_clean(fs::path const& workspace)
{
    auto status = run_git(workspace, {"status", "--porcelain", "--untracked-files=no"});
    return status && status->empty();
}

// Whether a failed merge left anything behind: changes in the index or tracked files, a merge or
// squash in progress, or git's note of the merge result.
bool merge_left_something(fs::path const& workspace)
{
    return !tracked_clean(workspace) || merge_in_progress(workspace) || git_state_file_exists(workspace, "AUTO_MERGE");
}

// The user's uncommitted changes, put aside in the stash while the merge works in their checkout.
class UserChanges {
public:
    // A stash git refuses ends the merge before anything changed; nothing to save (only untracked
    // files) lets it go on without a stash. The entry's commit id is written down (journal) before
    // the entry is listed and the folder changes, so a program that ends anywhere after this
    // leaves the changes findable by that id.
    static Result<UserChanges> set_aside(fs::path const& workspace, std::string const& pre_merge_commit, MergeJournal const& journal)
    {
        UserChanges changes(workspace);
        if (journal)
            TRY(journal(pre_merge_commit, {}));
        if (TRY(run_git(workspace, {"status", "--porcelain"})).empty())
            return changes;
        auto created = TRY(create_auto_stash(workspace, std::string(auto_stash_message)));
        if (!created)
            return changes;
        if (journal)
            TRY(journal(pre_merge_commit, *created));
        changes.m_stash = std::move(created);
        if (auto stored = store_auto_stash(workspace, *changes.m_stash); !stored) {
            // A reset that failed after the entry was listed: the entry is put back (or said where
            // it stays); an entry never listed leaves the changes where they are.
            auto error = std::move(stored).error();
            ignore_error(changes.restore(error.detail), "the error's detail tells what could not be restored");
            return error;
        }
        changes.m_merge_owns_the_index = tracked_clean(workspace);
        return changes;
    }

    // Whether the index held nothing of the user's once the changes were put aside: then what it
    // holds after a failed merge came from that merge.
    bool merge_owns_the_index() const { return m_merge_owns_the_index; }

    // Puts the changes back; what could not come back is added to report. Answers whether changes
    // came back.
    bool restore(std::string& report)
    {
        if (!m_stash)
            return false;
        auto popped = pop_auto_stash(m_workspace, *m_stash);
        if (popped.kept) {
            if (!report.empty())
                report += "; ";
            report += popped.kept->text();
        }
        m_stash.reset();
        return popped.restored;
    }

    // Leaves the changes in the stash for whatever ends the merge later, and answers the entry.
    std::optional<std::string> leave_in_stash() { return std::exchange(m_stash, std::nullopt); }

private:
    explicit UserChanges(fs::path workspace)
        : m_workspace(std::move(workspace)) {}

    fs::path m_workspace;
    std::optional<std::string> m_stash;
    bool m_merge_owns_the_index = true;
};

// The merge went through as short_hash: the new commit's full hash, and the user's changes back
// (recorded as "git stash create" sees them, so that the undo of the merge can tell them from later
// edits).
void end_merge(fs::path const& workspace, UserChanges& changes, std::string short_hash, MergeOutcome& outcome)
{
    outcome.merged_commit = run_git(workspace, {"rev-parse", "HEAD"}).value_or(std::string());
    if (outcome.merged_commit->empty())
        outcome.merged_commit.reset();
    auto& result = outcome.result;
    result.success = true;
    result.commit_hash = std::move(short_hash);
    std::string report;
    if (changes.restore(report)) {
        auto edits = run_git(workspace, {"stash", "create"});
        if (edits && !edits->empty())
            outcome.restored_edits = std::move(*edits);
    }
    if (!report.empty())
        result.error = std::move(report);
}

// The merge did not go through. After conflicts the merge stays in progress and the changes stay
// in the stash until it ends; after any other failure the workspace is put back as before the merge
// and the changes restored.
void end_failed_merge(fs::path const& workspace, UserChanges& changes, std::string failure, MergeOutcome& outcome)
{
    auto& result = outcome.result;
    auto conflicts = parse_conflicts(run_git(workspace, {"status", "--porcelain"}).value_or(""));
    if (!conflicts.empty()) {
        // The changes cannot come back while the merge is unresolved; the abort brings them back.
        result.conflicts = std::move(conflicts);
        outcome.pending_stash = changes.leave_in_stash();
        return;
    }
    // No conflicts: take back what the failed merge left (a squash whose commit failed leaves
    // its changes staged, one that brought nothing leaves SQUASH_MSG) when nothing in the index is
    // the user's, then put the changes back.
    std::string report = std::move(failure);
    if (changes.merge_owns_the_index() && merge_left_something(workspace)) {
        GitArguments undo = merge_head_exists(workspace) ? GitArguments {"merge", "--abort"} : GitArguments {"reset", "--merge"};
        if (!run_git(workspace, std::move(undo)))
            outcome.pending_stash = changes.leave_in_stash();
    }
    ignore_error(changes.restore(report), "the report tells what could not be restored");
    if (!report.empty())
        result.error = std::move(report);
}

}

MergeStrategy parse_merge_strategy(std::optional<std::string> const& text)
{
    return text && *text == "MergeCommit" ? MergeStrategy::MergeCommit : MergeStrategy::Squash;
}

std::string_view conflict_type_name(ConflictType type)
{
    switch (type) {
    case ConflictType::BothModified:
        return "BothModified";
    case ConflictType::DeletedByUs:
        return "DeletedByUs";
    case ConflictType::DeletedByThem:
        return "DeletedByThem";
    case ConflictType::AddedByBoth:
        return "AddedByBoth";
    }
    return "BothModified";
}

Json to_json(ConflictInfo const& conflict)
{
    return Json {{"file_path", conflict.file_path}, {"conflict_type", conflict_type_name(conflict.conflict_type)}};
}

std::vector<ConflictInfo> parse_conflicts(std::string_view porcelain)
{
    std::vector<ConflictInfo> conflicts;
    for (auto line : split_lines(porcelain)) {
        if (line.size() < 4)
            continue;
        char x = line[0];
        char y = line[1];
        std::optional<ConflictType> type;
        if ((x == 'A' && y == 'A') || (x == 'U' && y != 'A' && y != 'D') || (y == 'U' && x != 'A' && x != 'D' && x != 'U'))
            type = ConflictType::BothModified;
        else if ((x == 'A' && y == 'U') || (x == 'U' && y == 'A'))
            type = ConflictType::AddedByBoth;
        else if (x == 'D' && y == 'U')
            type = ConflictType::DeletedByUs;
        else if (x == 'U' && y == 'D')
            type = ConflictType::DeletedByThem;
        if (type)
            conflicts.push_back({std::string(trim_white_space(line.substr(3))), *type});
    }
    return conflicts;
}

Json to_json(MergeResult const& result)
{
    Json conflicts = nullptr;
    if (result.conflicts && !result.conflicts->empty()) {
        conflicts = Json::array();
        for (auto const& conflict : *result.conflicts)
            conflicts.push_back(to_json(conflict));
    }
    return Json {{"success", result.success},
        {"commit_hash", result.commit_hash ? Json(*result.commit_hash) : Json(nullptr)},
        {"conflicts", std::move(conflicts)},
        {"error", result.error ? Json(*result.error) : Json(nullptr)}};
}

Result<MergeOutcome> merge_agent_branch(MergeRequest const& request)
{
    auto const& workspace = request.workspace;
    TRY(check_branch_argument(request.target));
    TRY(check_branch_argument(request.branch));

    MergeOutcome outcome;
    auto target = run_git(workspace, {"rev-parse", "--verify", "--quiet", request.target + "^{commit}"});
    if (!target)
        return AppError {ErrorKind::BranchNotFound, "Branch '" + request.target + "' no longer exists"};
    outcome.pre_merge_hash = *target;
    if (request.worktree)
        TRY(require_worktree_on_branch(*request.worktree, request.branch));

    auto changes = TRY(UserChanges::set_aside(workspace, *target, request.journal));
    // Every way out puts the user's changes back, and says so when it could not.
    auto fail = [&](AppError error) -> Result<MergeOutcome> {
        ignore_error(changes.restore(error.detail), "the error's detail tells what could not be restored");
        return error;
    };
    if (request.worktree) {
        if (auto committed = auto_commit_worktree(*request.worktree); !committed)
            return fail(std::move(committed).error());
    }
    if (auto checkout = run_git(workspace, {"checkout", request.target}); !checkout)
        return fail(std::move(checkout).error());

    auto merged = run_merge(request);
    if (!merged)
        return fail(std::move(merged).error());
    if (!merged->success) {
        end_failed_merge(workspace, changes, merged->failure, outcome);
        return outcome;
    }
    auto hash = run_git(workspace, {"rev-parse", "--short", "HEAD"});
    if (!hash)
        return fail(std::move(hash).error());
    end_merge(workspace, changes, std::move(*hash), outcome);
    return outcome;
}

}

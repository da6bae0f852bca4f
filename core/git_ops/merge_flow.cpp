#include "git_ops/merge_flow.h"

#include "git_ops/auto_stash.h"
#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/merge_abort.h"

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
        auto merge = TRY(run_git_status(workspace, {"merge", request.branch, "-m", request.message}));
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

void auto_commit_worktree(fs::path const& worktree, Result<void>& failure)
{
    auto status = run_git(worktree, {"status", "--porcelain"});
    if (!status || status->empty())
        return;
    (void)run_git(worktree, {"add", "-A"});
    auto commit = run_git_with_stdin(worktree, {"commit", "-F", "-"}, std::string(auto_commit_message));
    if (!commit && commit.error().kind != ErrorKind::NothingToCommit)
        failure = std::move(commit).error();
}

// Whether the workspace holds no tracked changes (untracked files aside): then everything the
// index and the tracked files hold after a failed merge came from that merge.
bool tracked_clean(fs::path const& workspace)
{
    auto status = run_git(workspace, {"status", "--porcelain", "--untracked-files=no"});
    return status && status->empty();
}

}

MergeStrategy parse_merge_strategy(std::optional<std::string> const& text)
{
    return text && *text == "MergeCommit" ? MergeStrategy::MergeCommit : MergeStrategy::Squash;
}

std::string_view conflict_type_name(ConflictType type)
{
    switch (type) {
    case ConflictType::BothModified: return "BothModified";
    case ConflictType::DeletedByUs: return "DeletedByUs";
    case ConflictType::DeletedByThem: return "DeletedByThem";
    case ConflictType::AddedByBoth: return "AddedByBoth";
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

    std::optional<std::string> stash;
    bool merge_owns_the_index = true;
    if (!TRY(run_git(workspace, {"status", "--porcelain"})).empty()) {
        stash = push_auto_stash(workspace, std::string(auto_stash_message));
        merge_owns_the_index = tracked_clean(workspace);
    }

    // Every way out puts the user's changes back, and says so when it could not.
    auto restore = [&](std::string& report) {
        if (!stash)
            return;
        auto popped = pop_auto_stash(workspace, *stash);
        if (!popped) {
            if (!report.empty())
                report += "; ";
            report += stash_not_restored_text(*stash, popped.error());
        }
        stash.reset();
    };
    auto fail = [&](AppError error) -> Result<MergeOutcome> {
        restore(error.detail);
        return error;
    };

    if (request.worktree) {
        Result<void> committed;
        auto_commit_worktree(*request.worktree, committed);
        if (!committed)
            return fail(std::move(committed).error());
    }
    if (auto checkout = run_git(workspace, {"checkout", request.target}); !checkout)
        return fail(std::move(checkout).error());

    auto merged = run_merge(request);
    if (!merged)
        return fail(std::move(merged).error());

    auto& result = outcome.result;
    if (merged->success) {
        auto hash = run_git(workspace, {"rev-parse", "--short", "HEAD"});
        if (!hash)
            return fail(std::move(hash).error());
        outcome.merged_commit = run_git(workspace, {"rev-parse", "HEAD"}).value_or(std::string());
        if (outcome.merged_commit->empty())
            outcome.merged_commit.reset();
        result.success = true;
        result.commit_hash = std::move(*hash);
        std::string report;
        restore(report);
        if (!report.empty())
            result.error = std::move(report);
        return outcome;
    }

    auto conflicts = parse_conflicts(run_git(workspace, {"status", "--porcelain"}).value_or(""));
    if (!conflicts.empty()) {
        // The changes cannot come back while the merge is unresolved; the abort brings them back.
        result.conflicts = std::move(conflicts);
        outcome.pending_stash = std::exchange(stash, std::nullopt);
        return outcome;
    }
    // No conflicts: take back what the failed merge left (a squash whose commit failed leaves
    // its changes staged) when nothing in the index is the user's, then put the changes back.
    std::string report = merged->failure;
    if (merge_owns_the_index && !tracked_clean(workspace)) {
        GitArguments undo = merge_head_exists(workspace) ? GitArguments {"merge", "--abort"} : GitArguments {"reset", "--merge"};
        if (!run_git(workspace, std::move(undo)))
            outcome.pending_stash = std::exchange(stash, std::nullopt);
    }
    restore(report);
    if (!report.empty())
        result.error = std::move(report);
    return outcome;
}

}

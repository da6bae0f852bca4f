/*
 * Compares HEAD with the remote copy of a target branch by running git log in both directions, and
 * turns the output into commit lists and JSON. list_branch_commits settles the target and the
 * remote, fetches, runs the two logs together and gives each output to parse_commit_log. The
 * format string, the field count and the field indexes in commit_record describe one layout and
 * must change together.
 */
#include "git_ops/commit_history.h"

#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/run_together.h"

#include <span>

namespace vorn {

namespace {

// Fields end at a NUL byte, and "-z" ends each record with one too.
constexpr std::string_view field_end {"\0", 1};
// Five "%x00" in commit_log_format plus the record end from "-z" make six ends per commit.
constexpr size_t fields_per_record = 6;

CommitInfo commit_record(std::span<std::string_view const, fields_per_record> fields)
{
    CommitInfo commit;
    commit.hash = trim_white_space(fields[0]);
    commit.short_hash = fields[1];
    commit.message = fields[2];
    commit.author = fields[3];
    commit.timestamp = parse_signed(trim_white_space(fields[4])).value_or(0);
    commit.body = trim_white_space(fields[5]);
    return commit;
}

}

std::string const commit_log_format = "%H%x00%h%x00%s%x00%an%x00%ct%x00%b";

Json to_json(CommitInfo const& commit)
{
    return Json {
        {"hash", commit.hash},
        {"short_hash", commit.short_hash},
        {"message", commit.message},
        {"body", commit.body},
        {"author", commit.author},
        {"timestamp", commit.timestamp},
    };
}

Json to_json(BranchCommits const& commits)
{
    Json ahead = Json::array();
    for (auto const& commit : commits.ahead)
        ahead.push_back(to_json(commit));
    Json behind = Json::array();
    for (auto const& commit : commits.behind)
        behind.push_back(to_json(commit));
    return Json {{"ahead", std::move(ahead)}, {"behind", std::move(behind)}};
}

std::vector<CommitInfo> parse_commit_log(std::string_view log)
{
    // The pieces are views into log. An empty log must still split into one piece, or pop_back
    // would have nothing to remove.
    auto fields = split_on(log, field_end);
    // What follows the last NUL byte is no ended field.
    fields.pop_back();
    std::vector<CommitInfo> commits;
    // Eleven fields give one commit: 0 + 6 fits, 6 + 6 does not, so the last five are dropped.
    for (size_t first = 0; first + fields_per_record <= fields.size(); first += fields_per_record)
        commits.push_back(commit_record(std::span(fields).subspan(first).first<fields_per_record>()));
    return commits;
}

Result<BranchCommits> list_branch_commits(std::string const& workspace_path, std::optional<std::string> const& target_branch)
{
    if (target_branch)
        TRY(check_branch_argument(*target_branch));
    std::string target = target_branch ? *target_branch : resolve_default_branch(workspace_path).value_or("main");
    auto remote = TRY(default_remote(workspace_path));
    std::string const upstream = remote + "/" + target;

    // Must come before the logs, which read the local copy of the remote branch. Its outcome is
    // not looked at here.
    fetch_quietly(workspace_path);

    std::string const format = "--format=" + commit_log_format;
    auto [ahead, behind] = run_together(
        [&] { return run_git(workspace_path, {"log", "--first-parent", upstream + "..HEAD", "-z", format}); },
        [&] { return run_git(workspace_path, {"log", "--first-parent", "HEAD.." + upstream, "-z", format}); });
    // When just one log fails, its list stays empty and the call still succeeds.
    if (!ahead && !behind)
        return std::move(ahead).error();
    BranchCommits commits;
    if (ahead)
        commits.ahead = parse_commit_log(*ahead);
    if (behind)
        commits.behind = parse_commit_log(*behind);
    return commits;
}

}

#include "git_ops/commit_history.h"

#include "git_ops/default_branch.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/run_together.h"

namespace vorn {

namespace {

constexpr std::string_view field_separator = "\x1f";
constexpr std::string_view record_separator = "\x1e";

}

std::string const commit_log_format = "%H%x1f%h%x1f%s%x1f%an%x1f%ct%x1f%b%x1e";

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

std::optional<CommitInfo> next_commit_record(std::string_view piece)
{
    // Trimming drops the line break git puts between records.
    piece = trim_white_space(piece);
    if (piece.empty())
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (int i = 0; i < 5; ++i) {
        auto end = piece.find(field_separator);
        if (end == std::string_view::npos)
            return std::nullopt;
        fields.push_back(piece.substr(0, end));
        piece.remove_prefix(end + field_separator.size());
    }
    // The body takes the rest, further separators included.
    fields.push_back(piece);
    CommitInfo commit;
    commit.hash = fields[0];
    commit.short_hash = fields[1];
    commit.message = fields[2];
    commit.author = fields[3];
    commit.timestamp = parse_signed(trim_white_space(fields[4])).value_or(0);
    commit.body = trim_white_space(fields[5]);
    return commit;
}

std::vector<CommitInfo> parse_commit_log(std::string_view log)
{
    std::vector<CommitInfo> commits;
    for (auto piece : split_on(log, record_separator))
        if (auto commit = next_commit_record(piece))
            commits.push_back(std::move(*commit));
    return commits;
}

Result<BranchCommits> list_branch_commits(std::string const& workspace_path, std::optional<std::string> const& target_branch)
{
    if (target_branch)
        TRY(check_branch_argument(*target_branch));
    std::string target = target_branch ? *target_branch : resolve_default_branch(workspace_path).value_or("main");
    auto remote = TRY(default_remote(workspace_path));
    std::string const upstream = remote + "/" + target;

    fetch_quietly(workspace_path);

    std::string const format = "--format=" + commit_log_format;
    auto [ahead, behind] = run_together(
        [&] { return run_git(workspace_path, {"log", "--first-parent", upstream + "..HEAD", format}); },
        [&] { return run_git(workspace_path, {"log", "--first-parent", "HEAD.." + upstream, format}); });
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

/*
 * Picks the remote and the branch to compare with by trying sources from the most to the least
 * certain. default_remote lists the remotes and lets choose_remote decide; resolve_default_branch
 * builds on its answer and stops at the first source that names a branch. Cheap local reads come
 * before the one question to the remote. Only a failure to pick a remote is returned as an error;
 * later failures move on to the next source.
 */
#include "git_ops/default_branch.h"

#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"

namespace vorn {

std::optional<std::string> choose_remote(std::string_view remote_listing)
{
    auto lines = split_lines(remote_listing);
    // The whole list is searched before the first line is used, so "fork\norigin" gives "origin".
    for (auto line : lines)
        if (line == "origin")
            return std::string(line);
    if (lines.empty())
        return std::nullopt;
    return std::string(lines.front());
}

std::optional<std::string> remote_head_branch(std::string_view listing)
{
    constexpr std::string_view prefix = "ref: refs/heads/";
    constexpr std::string_view suffix = "\tHEAD";
    // "ref: refs/heads/trunk\tHEAD" has 26 characters; without the 16 of the prefix and the 5 of
    // the suffix, "trunk" remains. The strict comparison refuses an empty name.
    for (auto line : split_lines(listing))
        if (line.starts_with(prefix) && line.ends_with(suffix) && line.size() > prefix.size() + suffix.size())
            return std::string(line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()));
    return std::nullopt;
}

Result<std::string> default_remote(std::filesystem::path const& folder)
{
    auto listing = TRY(run_git(folder, {"remote"}));
    if (auto remote = choose_remote(listing))
        return *remote;
    return AppError {ErrorKind::NoRemote, "No remote configured for this repository"};
}

Result<std::string> resolve_default_branch(std::filesystem::path const& folder)
{
    auto remote = TRY(default_remote(folder));
    // The slash at the end lets the rest be taken whole, so refs/remotes/origin/release/1.0 gives
    // "release/1.0".
    std::string const prefix = "refs/remotes/" + remote + "/";
    auto head = run_git(folder, {"symbolic-ref", prefix + "HEAD"});
    if (head && head->starts_with(prefix))
        return head->substr(prefix.size());
    // A remote added by hand names no HEAD locally: ask the remote itself, briefly and without any
    // chance to wait for a person.
    auto asked = run_git_status(folder, {"ls-remote", "--symref", remote, "HEAD"},
        RemoteRun {"git ls-remote", remote_head_time_limit});
    if (asked && asked->success)
        if (auto named = remote_head_branch(asked->output))
            return *named;
    // These look at the local copies of the remote's branches, "main" first when both exist.
    for (char const* candidate : {"main", "master"}) {
        if (run_git(folder, {"rev-parse", "--verify", "--quiet", remote + "/" + candidate}))
            return std::string(candidate);
    }
    // A remote that names no HEAD and has neither: the branch the folder is on, never a branch
    // that does not exist.
    if (auto current = run_git(folder, {"symbolic-ref", "--quiet", "--short", "HEAD"}); current && !current->empty())
        return *current;
    return std::string("main");
}

Result<void> check_branch_argument(std::string_view branch)
{
    if (branch.starts_with('-'))
        return AppError {ErrorKind::InvalidPath, "Invalid branch name: " + shown_argument(branch)};
    return {};
}

Result<void> check_remote_argument(std::string_view remote)
{
    if (remote.starts_with('-'))
        return AppError {ErrorKind::InvalidPath, "Invalid remote name: " + shown_argument(remote)};
    return {};
}

}

#include "worktree/worktree_create.h"

#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "worktree/worktree_lock.h"
#include "worktree/worktree_remove.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>

namespace vorn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "vorn_lib::worktree";

bool names_worktrees_folder(std::string_view line)
{
    auto text = trim_white_space(line);
    return text == ".worktrees/" || text == "/.worktrees/" || text == ".worktrees" || text == "/.worktrees";
}

bool names_claude_settings(std::string_view line)
{
    auto text = trim_white_space(line);
    return text == ".claude/settings.local.json" || text == "/.claude/settings.local.json";
}

// What Vorn keeps out of every worktree's status: the agents' worktrees, and the per-user Claude
// settings written into each of them, which must never be committed into the user's branches. A
// path the repository tracks stays tracked: excludes only hide untracked files.
struct ExcludeEntry {
    bool (*present)(std::string_view line);
    std::string_view block;
};

constexpr ExcludeEntry vorn_excludes[] = {
    {names_worktrees_folder, "# Vorn keeps its agents' worktrees here.\n.worktrees/\n"},
    {names_claude_settings, "# Vorn's per-user agent settings in each worktree.\n.claude/settings.local.json\n"},
};

void write_claude_settings(fs::path const& folder)
{
    std::error_code error;
    fs::create_directories(folder / ".claude", error);
    if (error) {
        log_warn(log_target, "Failed to create .claude dir in worktree: " + error.message());
        return;
    }
    auto written = write_file_atomic(folder / ".claude" / "settings.local.json", claude_settings_content);
    if (!written)
        log_warn(log_target, "Failed to write .claude/settings.local.json in worktree: " + written.error().shown());
}

}

void exclude_worktrees_folder(fs::path const& workspace)
{
    // In a workspace that is itself a linked worktree, info/exclude lives in the common folder;
    // git names the right file either way.
    auto answer = run_git(workspace, {"rev-parse", "--git-path", "info/exclude"});
    if (!answer) {
        log_warn(log_target, "Could not locate info/exclude: " + answer.error().shown());
        return;
    }
    fs::path exclude = *answer;
    if (exclude.is_relative())
        exclude = workspace / exclude;
    std::string content;
    if (path_entry_exists(exclude)) {
        auto read = read_file(exclude);
        if (!read) {
            log_warn(log_target, "Could not read " + exclude.string() + ": " + read.error().shown());
            return;
        }
        content = std::move(*read);
    }
    auto lines = split_lines(content);
    std::string added;
    for (auto const& entry : vorn_excludes) {
        if (std::none_of(lines.begin(), lines.end(), entry.present))
            added += entry.block;
    }
    if (added.empty())
        return;
    if (!content.empty() && content.back() != '\n')
        content += '\n';
    content += added;
    auto written = write_file_atomic(exclude, content);
    if (!written)
        log_warn(log_target, "Could not update " + exclude.string() + ": " + written.error().shown());
}

Result<CreatedWorktree> create_agent_worktree(fs::path const& workspace, std::string_view agent_id,
    fs::path const& data_dir, StarterNames& names)
{
    if (!path_entry_exists(workspace / ".git"))
        return AppError {ErrorKind::NotGitRepo, workspace.string()};
    auto mutex = worktree_mutex(workspace);
    std::lock_guard creation(*mutex);
    return create_agent_worktree_locked(workspace, agent_id, data_dir, names);
}

Result<CreatedWorktree> create_agent_worktree_locked(fs::path const& workspace, std::string_view agent_id,
    fs::path const& data_dir, StarterNames& names)
{
    if (!path_entry_exists(workspace / ".git"))
        return AppError {ErrorKind::NotGitRepo, workspace.string()};
    exclude_worktrees_folder(workspace);
    auto name = unique_worktree_dir(workspace, data_dir, names);
    auto folder = workspace / ".worktrees" / "vorn" / name;
    if (path_entry_exists(folder))
        return AppError {ErrorKind::WorktreeExists, folder.string()};
    std::string branch = "vorn/" + std::string(agent_id);

    // git creates the missing .worktrees/vorn folders itself.
    auto output = start_git(workspace, {"worktree", "add", "-b", branch, folder.string(), "HEAD"});
    if (!output)
        return AppError {ErrorKind::SpawnFailed, "git worktree add: " + output.error().detail};
    if (output->exit_code != 0) {
        auto const& error_text = output->stderr_text;
        if (error_text.find("is locked") != std::string::npos)
            return AppError {ErrorKind::GitLocked, error_text};
        if (error_text.find("No space left") != std::string::npos)
            return AppError {ErrorKind::DiskFull, error_text};
        return AppError {ErrorKind::SpawnFailed, "git worktree add failed: " + error_text};
    }
    write_claude_settings(folder);
    return CreatedWorktree {folder, branch};
}

void discard_agent_worktree(fs::path const& workspace, CreatedWorktree const& made)
{
    if (auto removed = remove_worktree(made.folder, workspace); !removed)
        log_warn(log_target, "Could not remove the unused worktree " + made.folder.string() + ": " + removed.error().shown());
    if (auto deleted = delete_branch(workspace, made.branch); !deleted)
        log_warn(log_target, "Could not delete the unused branch " + made.branch + ": " + deleted.error().shown());
}

}

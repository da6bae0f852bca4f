#include "worktree/worktree_excludes.h"

#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/git_runner.h"
#include "git_ops/git_text.h"
#include "git_ops/repo_locks.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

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

// The identity of an exclude file as it was when it last held every entry.
struct FileStamp {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};

    bool operator==(FileStamp const& other) const
    {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileStamp> stamp_of(fs::path const& file)
{
    struct stat entry {};
    if (::stat(file.c_str(), &entry) != 0)
        return std::nullopt;
    return FileStamp {entry.st_ino, entry.st_size, entry.st_mtim};
}

struct CheckedExclude {
    fs::path file;
    std::optional<FileStamp> stamp; // nothing until a check succeeded
};

// Per workspace (every spelling of its path alike): where its exclude file is and how it looked
// after the last check. One lock for all: workspaces that are worktrees of one repository share
// one file, and a check is a small read and at most one small write.
std::mutex checks_mutex;
std::unordered_map<std::string, CheckedExclude> checks;

std::optional<fs::path> ask_git_for_exclude_file(fs::path const& workspace)
{
    auto answer = run_git(workspace, {"rev-parse", "--git-path", "info/exclude"});
    if (!answer) {
        log_warn(log_target, "Could not locate info/exclude: " + answer.error().shown());
        return std::nullopt;
    }
    return fs::path(*answer);
}

// git opens info/exclude with a plain, blocking open for every run that looks at untracked files
// (status, worktree add): a FIFO there, or a link to one, would hold each of them for good. Such a
// file is refused before git is run. A link to a device or a huge file only costs git a read.
Result<void> usable_by_git(fs::path const& exclude)
{
    struct stat entry {};
    if (::stat(exclude.c_str(), &entry) != 0 || !S_ISFIFO(entry.st_mode))
        return {};
    return AppError {ErrorKind::InvalidPath,
        exclude.string() + " is a FIFO, not a file: git would wait on it for good; replace it with a regular file"};
}

// An exclude file of a few entries per line the user added; a larger one is not read.
constexpr size_t max_exclude_file_bytes = 1 << 20;

// Where the exclude file is written from: the workspace when the file lies inside it, else the
// git folder that holds info/exclude (a linked worktree's common folder); and the file's path
// below that folder.
std::pair<fs::path, fs::path> exclude_root(fs::path const& workspace, fs::path const& exclude)
{
    if (auto inside = path_below(workspace, exclude))
        return {workspace, *inside};
    auto info = exclude.parent_path();
    return {info.parent_path(), info.filename() / exclude.filename()};
}

// Adds the missing entries; true when the file holds every entry afterwards.
bool add_missing_entries(fs::path const& workspace, fs::path const& exclude)
{
    std::string content;
    if (path_entry_exists(exclude)) {
        auto read = read_regular_file(exclude, max_exclude_file_bytes);
        if (!read) {
            log_warn(log_target, "Could not read " + exclude.string() + ": " + read.error().shown());
            return false;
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
        return true;
    if (!content.empty() && content.back() != '\n')
        content += '\n';
    content += added;
    // Through real folders only: a repository's link must not make us write elsewhere.
    auto [root, relative] = exclude_root(workspace, exclude);
    auto written = write_file_atomic_within(root, relative, content);
    if (!written) {
        log_warn(log_target, "Could not update " + exclude.string() + ": " + written.error().shown());
        return false;
    }
    return true;
}

}

WorkspaceHead read_workspace_head(fs::path const& workspace)
{
    // Two answers of one run, each on its own line: a branch name holds no line break.
    auto answer = run_git(workspace, {"rev-parse", "--abbrev-ref", "HEAD", "--git-path", "info/exclude"});
    if (!answer)
        return {};
    auto line_end = answer->find('\n');
    if (line_end == std::string::npos)
        return {};
    WorkspaceHead head;
    auto branch = answer->substr(0, line_end);
    if (branch != "HEAD")
        head.branch = branch;
    fs::path exclude = answer->substr(line_end + 1);
    head.exclude_file = exclude.is_relative() ? workspace / exclude : exclude;
    return head;
}

Result<void> exclude_worktrees_folder(fs::path const& workspace, std::optional<fs::path> exclude_file)
{
    std::lock_guard lock(checks_mutex);
    auto& checked = checks[RepoLocks::normalize_key(workspace.string())];
    if (exclude_file) {
        if (checked.file != *exclude_file)
            checked = CheckedExclude {*exclude_file, std::nullopt};
    } else if (checked.file.empty()) {
        // In a workspace that is itself a linked worktree, info/exclude lives in the common
        // folder; git names the right file either way.
        auto asked = ask_git_for_exclude_file(workspace);
        if (!asked)
            return {};
        checked.file = asked->is_relative() ? workspace / *asked : *asked;
    }
    if (auto usable = usable_by_git(checked.file); !usable) {
        log_warn(log_target, "Not making a worktree: " + usable.error().shown());
        checked.stamp.reset();
        return usable;
    }
    auto before = stamp_of(checked.file);
    if (checked.stamp && before && *checked.stamp == *before)
        return {};
    checked.stamp = add_missing_entries(workspace, checked.file) ? stamp_of(checked.file) : std::nullopt;
    return {};
}

}

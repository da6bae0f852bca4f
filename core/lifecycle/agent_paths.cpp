/*
 * Works out where an agent's folders lie and decides whether an id or path handed in from outside
 * may name one. The locations come from the environment, with fallbacks, and are only computed;
 * make_private_folder is the one function here that creates anything. For a resumed agent,
 * validate_resumed_worktree_path joins two tests: an exact match with the agent's own scratch
 * folder, and containment below the workspace. free_agent_folder joins the id into the name
 * unchecked, so an id has to pass validate_agent_id first.
 */
#include "lifecycle/agent_paths.h"

#include "git_ops/git_runner.h"
#include "platform/known_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorn {

namespace fs = std::filesystem;

namespace {

bool is_id_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Drops a trailing empty component ("a/b/" -> "a/b") after lexical normalisation.
fs::path normal(fs::path const& path)
{
    auto result = path.lexically_normal();
    // The root "/" also has an empty filename, but its parent is itself, so it comes through
    // unchanged.
    if (!result.empty() && result.filename().empty())
        result = result.parent_path();
    return result;
}

// True when path has every component of base and at least one more.
bool strictly_below(fs::path const& path, fs::path const& base)
{
    // Comparing whole components rather than text keeps "/w/.worktrees-old/a" from counting as
    // below "/w/.worktrees".
    auto path_it = path.begin();
    for (auto base_it = base.begin(); base_it != base.end(); ++base_it, ++path_it) {
        if (path_it == path.end() || *path_it != *base_it)
            return false;
    }
    return path_it != path.end();
}

bool has_parent_reference(fs::path const& path)
{
    return std::any_of(path.begin(), path.end(), [](fs::path const& part) { return part == ".."; });
}

}

Result<void> validate_agent_id(std::string_view agent_id)
{
    bool valid = !agent_id.empty() && agent_id.size() <= max_agent_id_length
        && std::all_of(agent_id.begin(), agent_id.end(), is_id_character);
    if (valid)
        return {};
    return AppError::message("Invalid agent id \"" + shown_argument(agent_id)
        + "\": an agent id is 1 to 64 characters of letters, digits and '-'");
}

fs::path free_agents_folder()
{
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        fs::path folder(runtime);
        if (folder.is_absolute() && is_private_folder(folder))
            return folder / "vorn";
    }
    if (auto data = app_data_dir())
        return *data / free_agents_folder_name;
    // The temp folder may be shared between users, so the effective user id in the name keeps
    // their folders apart.
    return temp_dir() / ("vorn-free-agents-" + std::to_string(::geteuid()));
}

fs::path free_agent_folder(std::string_view agent_id)
{
    return free_agents_folder() / (std::string(free_agent_folder_prefix) + std::string(agent_id));
}

fs::path legacy_free_agent_folder(std::string_view agent_id)
{
    return temp_dir() / (std::string(free_agent_folder_prefix) + std::string(agent_id));
}

bool is_private_folder(fs::path const& path)
{
    struct stat status {};
    // lstat judges a link itself instead of its target, so a link fails S_ISDIR. Mode 0755 passes,
    // while 0775 fails because its group write bit stays set in the mask.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result<void> make_private_folder(fs::path const& path)
{
    // mkdir makes one level only, so the parent must exist already. EEXIST is no failure yet: the
    // check below decides whether what stands there is acceptable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return AppError::from_system_call("mkdir", path.string(), errno);
    if (!is_private_folder(path))
        return AppError {ErrorKind::InvalidPath, shown_path(path.string()) + " is not a private folder of this user"};
    return {};
}

bool is_inside_worktrees_folder(fs::path const& path, fs::path const& workspace)
{
    if (path.empty() || workspace.empty() || !path.is_absolute() || !workspace.is_absolute())
        return false;
    // Normalising comes before comparing: "/w/.worktrees/../src" becomes "/w/src" and fails.
    auto written = normal(path);
    auto base = normal(workspace) / ".worktrees";
    if (has_parent_reference(written) || !strictly_below(written, base))
        return false;
    // A symbolic link inside .worktrees could lead anywhere; judge where it really goes too.
    std::error_code error;
    // The weak form accepts a path whose end does not exist, so a worktree that is gone can still
    // pass.
    auto real_path = fs::weakly_canonical(written, error);
    if (error)
        return false;
    // The base is resolved too: when the workspace is itself reached through a link, a resolved
    // path would never match an unresolved base.
    auto real_base = fs::weakly_canonical(base, error);
    if (error)
        return false;
    return strictly_below(normal(real_path), normal(real_base));
}

bool is_free_agent_folder(fs::path const& path, std::string_view agent_id)
{
    // An id with a slash or ".." would move the computed folder elsewhere, and the comparison
    // would then accept that place.
    if (validate_agent_id(agent_id).has_value() == false)
        return false;
    return normal(path) == normal(free_agent_folder(agent_id)) || normal(path) == normal(legacy_free_agent_folder(agent_id));
}

Result<void> validate_resumed_worktree_path(fs::path const& worktree_path, std::optional<fs::path> const& workspace,
    std::string_view agent_id)
{
    if (is_free_agent_folder(worktree_path, agent_id))
        return {};
    if (workspace && is_inside_worktrees_folder(worktree_path, *workspace))
        return {};
    // Both paths come from the call (a session file can hold anything): shown as error texts show
    // an argument.
    std::string allowed = "the agent's own folder " + shown_path(free_agent_folder(agent_id).string());
    if (workspace)
        allowed = "a folder below " + shown_path((normal(*workspace) / ".worktrees").string()) + " or " + allowed;
    return AppError {ErrorKind::InvalidPath,
        shown_path(worktree_path.string()) + " (a resumed worktree must be " + allowed + ")"};
}

}

#include "git_ops/repo_check.h"

#include "base/app_error.h"
#include "base/file_io.h"
#include "git_ops/git_runner.h"

#include <cerrno>
#include <filesystem>

namespace vorn {

bool is_git_repo(std::string const& path)
{
    // An empty text names no folder; joined with ".git" it would test our own working folder.
    return !path.empty() && path_exists(std::filesystem::path(path) / ".git");
}

Result<void> init_git_repo(std::string const& path)
{
    // git would otherwise run in our own working folder and make that a repository.
    if (path.empty())
        return AppError::message("Failed to run git init: " + os_error_text(ENOENT));
    TRY(require_absolute_path(path));
    // The whole file system would become one repository, every file of it untracked in git's eyes.
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(path, error);
    if (!error && resolved == resolved.root_path())
        return AppError {ErrorKind::InvalidPath, shown_path(path) + " is the root of the file system"};
    auto output = start_git(path, {"init"});
    if (!output) {
        auto const& error = output.error();
        // run_process names a missing folder in its own words; the user sees the system's text,
        // as for any other start failure.
        std::string reason = error.kind != ErrorKind::InvalidPath ? error.detail
            : path_exists(path)                                   ? os_error_text(ENOTDIR)
                                                                  : os_error_text(ENOENT);
        return AppError::message("Failed to run git init: " + reason);
    }
    if (output->exit_code != 0)
        return AppError::message("git init failed: " + output->stderr_text);
    return {};
}

}

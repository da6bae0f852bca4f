/*
 * Copies the install folder into a staging folder inside the config folder, swaps it with the old
 * backup and writes the marker last. backup_current_install drives the other functions in that
 * order. Staging and target share one parent, so the renames need no second copy. Errors while
 * cleaning up are dropped; those of copying and swapping go back to the caller.
 */
#include "crash_guard/backup.h"

#include "base/file_io.h"
#include "base/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

namespace vorn {

namespace {

// Backups that a kill interrupted, and replaced ones whose removal was cut short.
constexpr std::string_view partial_prefix = ".previous-version-";

// The paths are gathered first, because deleting entries while a folder is being read leaves open
// what the iterator still returns. The finished backup has no leading dot, so the prefix does not
// match it.
void remove_partial_backups(std::filesystem::path const& config)
{
    std::error_code error;
    std::vector<std::filesystem::path> leftovers;
    for (auto it = std::filesystem::directory_iterator(config, error); !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (it->path().filename().string().starts_with(partial_prefix))
            leftovers.push_back(it->path());
    for (auto const& leftover : leftovers)
        std::filesystem::remove_all(leftover, error);
}

Result<std::filesystem::path> make_staging_folder(std::filesystem::path const& config)
{
    std::string pattern = (config / (std::string(partial_prefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return AppError::from_errno(errno);
    return std::filesystem::path(pattern);
}

// Puts the finished copy in place of the old backup in one step where the file system can swap
// two names; the old backup then sits under the staging name and is removed.
Result<void> swap_into_place(std::filesystem::path const& staging, std::filesystem::path const& target)
{
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    // An exchange needs both names to exist. On a first backup the target is missing, so a plain
    // rename is enough.
    if (errno == ENOENT) {
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return AppError::from_errno(errno);
        return {};
    }
    // No exchange on this file system: move the old backup aside first.
    auto aside = staging;
    // The longer name still starts with partial_prefix, so one stranded here is cleared by the
    // next backup.
    aside += "-old";
    if (::rename(target.c_str(), aside.c_str()) != 0)
        return AppError {ErrorKind::InvalidPath, "Failed to remove old backup: " + os_error_text(errno)};
    if (::rename(staging.c_str(), target.c_str()) != 0) {
        // Saved because the rename that puts the old backup back may change errno.
        int error = errno;
        ::rename(aside.c_str(), target.c_str());
        return AppError::from_errno(error);
    }
    std::error_code ignored;
    std::filesystem::remove_all(aside, ignored);
    return {};
}

}

Result<void> copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& destination)
{
    std::error_code error;
    std::filesystem::directory_iterator it(source, error);
    if (error)
        return io_error(error);
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return io_error(error);
        auto target = destination / it->path().filename();
        // is_directory follows links, so links are ruled out separately; a link to a parent folder
        // would otherwise be descended into again and again.
        bool folder = it->is_directory(error) && !it->is_symlink(error);
        if (folder) {
            std::filesystem::create_directories(target, error);
            if (error)
                return io_error(error);
            TRY(copy_dir_recursive(it->path(), target));
        } else {
            std::filesystem::copy_file(it->path(), target, std::filesystem::copy_options::overwrite_existing, error);
            if (error)
                return io_error(error);
        }
    }
    // A failing increment turns the iterator into the end iterator, so the loop stops before its
    // own check and the error is caught here.
    if (error)
        return io_error(error);
    return {};
}

Result<void> backup_current_install(std::filesystem::path const& config, std::filesystem::path const& install)
{
    TRY(create_config_dir(config));
    std::error_code error;
    // With install /opt/app, a config of /opt/app/cfg gives "cfg" and is refused, while /home/cfg
    // gives "../../home/cfg" and passes. Otherwise the copy would descend into its own staging
    // folder.
    auto inside = std::filesystem::weakly_canonical(config, error).lexically_relative(std::filesystem::weakly_canonical(install, error));
    if (!error && !inside.empty() && *inside.begin() != "..")
        return AppError {ErrorKind::InvalidPath, "The backup folder " + config.string() + " lies inside the install folder"};
    remove_partial_backups(config);
    auto staging = TRY(make_staging_folder(config));
    auto placed = copy_dir_recursive(install, staging);
    if (placed)
        placed = swap_into_place(staging, config / backup_folder);
    if (!placed) {
        std::filesystem::remove_all(staging, error);
        return placed;
    }
    // After an exchange this is the old backup; after a plain rename the name is gone and nothing
    // is removed.
    std::filesystem::remove_all(staging, error);
    TRY(write_file_atomic(config / just_updated_file, ""));
    log_info(crash_guard_log, "crash_guard: backed up current version from " + install.string());
    return {};
}

}

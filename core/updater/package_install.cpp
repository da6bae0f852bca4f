#include "updater/package_install.h"

#include "base/log.h"
#include "install/package_layout.h"
#include "updater/tar_unpack.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

constexpr std::string_view update_log = "vorn_lib::updater";

AppError install_error(std::string text) { return install_failure(std::move(text)); }

// Swaps the two names in one step where the file system can; else moves the old one aside first
// and puts it back when the new one cannot take its place.
Result<void> swap_folders(std::filesystem::path const& fresh, std::filesystem::path const& install_root)
{
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, install_root.c_str(), RENAME_EXCHANGE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return install_error("cannot swap in the new version: " + os_error_text(errno));
    auto aside = fresh.parent_path() / "previous";
    if (::rename(install_root.c_str(), aside.c_str()) != 0)
        return install_error("cannot move the old version aside: " + os_error_text(errno));
    if (::rename(fresh.c_str(), install_root.c_str()) != 0) {
        int error = errno;
        ::rename(aside.c_str(), install_root.c_str());
        return install_error("cannot move the new version in place: " + os_error_text(error));
    }
    // The old version now sits at fresh's name, where the caller's clean-up removes it.
    ::rename(aside.c_str(), fresh.c_str());
    return {};
}

}

Result<void> install_package(int fd, std::filesystem::path const& install_root)
{
    std::string pattern = (install_root.parent_path() / ("." + install_root.filename().string() + "-update-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return install_error("cannot make a staging folder beside " + install_root.string() + ": " + os_error_text(errno));
    std::filesystem::path staging(pattern);
    auto cleanup = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    };
    auto installed = [&]() -> Result<void> {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return install_error(os_error_text(errno));
        TRY(unpack_tar_gz(fd, staging));
        auto fresh = staging / package_top_folder;
        struct stat program {};
        struct stat marker {};
        if (::lstat((fresh / "bin" / "vorn").c_str(), &program) != 0 || !S_ISREG(program.st_mode) || !(program.st_mode & S_IXUSR)
            || ::lstat((fresh / package_marker).c_str(), &marker) != 0 || !S_ISREG(marker.st_mode))
            return install_error("the package holds no program at " + std::string(package_top_folder) + "/bin/vorn");
        // The installation keeps the install folder's own mode (the staging folder's is 0700).
        struct stat old {};
        if (::stat(install_root.c_str(), &old) == 0)
            ::chmod(fresh.c_str(), old.st_mode & 07777);
        return swap_folders(fresh, install_root);
    }();
    cleanup();
    if (installed)
        log_info(update_log, "updater: installed the update into " + install_root.string());
    return installed;
}

}

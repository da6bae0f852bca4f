/*
 * Decides from paths and the marker file whether a program belongs to an installed package, and
 * whether that package's folder may be replaced.
 */
#include "install/package_layout.h"

namespace vorn {

AppError install_failure(std::string text) { return AppError::message("Cannot install the update: " + std::move(text)); }

Result<std::filesystem::path> install_root_of(std::filesystem::path const& executable)
{
    auto bin = executable.parent_path();
    std::error_code error;
    // The name checks come first, so the disk is asked for the marker only when the path has the
    // right shape.
    if (executable.filename() != "vorn" || bin.filename() != "bin" || bin.parent_path().empty()
        || !std::filesystem::is_regular_file(bin.parent_path() / package_marker, error))
        return install_failure("this program (" + executable.string()
            + ") does not run from an installed package (<folder>/bin/vorn), so it cannot update itself");
    return bin.parent_path();
}

Result<void> check_install_root_keeps(std::filesystem::path const& install_root, std::vector<std::filesystem::path> const& kept)
{
    std::error_code error;
    auto root = std::filesystem::weakly_canonical(install_root, error);
    for (auto const& folder : kept) {
        // With root /s/vorn, the folder /s/vorn gives "." and /s/vorn/data gives "data", both
        // refused; /s gives "..", which lies outside.
        auto inside = std::filesystem::weakly_canonical(folder, error).lexically_relative(root);
        if (!error && !inside.empty() && *inside.begin() != "..")
            return AppError::message("The install folder " + install_root.string() + " holds " + folder.string()
                + ", which an update would replace with it");
    }
    return {};
}

}

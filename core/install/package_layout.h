#pragma once
// What makes a folder an installed package: its layout (<folder>/bin/vorn) and its marker. The
// updater installs such folders and the crash guard backs them up and restores them.

#include "base/app_error.h"
#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The packages' one top folder, which holds bin/vorn.
inline constexpr std::string_view package_top_folder = "vorn";

// The file that marks a folder as an installed package; a system prefix (/usr with /usr/bin/vorn)
// never counts as one.
inline constexpr std::string_view package_marker = ".vorn-package";

// The install folder of a program at <folder>/bin/vorn when <folder> holds the package marker. A
// program run from elsewhere (a build tree, a system prefix) has none and cannot update itself.
Result<std::filesystem::path> install_root_of(std::filesystem::path const& executable);

// Refuses an install folder that holds any of kept (the data and config folders): the update would
// replace them with it.
Result<void> check_install_root_keeps(std::filesystem::path const& install_root, std::vector<std::filesystem::path> const& kept);

// "Cannot install the update: {text}".
AppError install_failure(std::string text);

}

#pragma once
// Putting a verified package in place of the install folder: unpacked into a staging folder beside
// it, checked, then swapped in by rename, so the old installation stays whole until the new one is
// complete and in place.

#include "base/result.h"

#include <filesystem>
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

// Unpacks the package read from fd beside install_root, checks that it holds bin/vorn, swaps it
// with install_root and removes the old installation. On failure install_root is as it was.
Result<void> install_package(int fd, std::filesystem::path const& install_root);

}

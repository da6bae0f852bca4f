#pragma once
// Putting a verified package in place of the install folder: unpacked into a staging folder beside
// it, checked, then swapped in by rename, so the old installation stays whole until the new one is
// complete and in place.

#include "base/result.h"
#include "install/package_layout.h"

#include <filesystem>
#include <vector>

namespace vorn {

// Unpacks the package read from fd beside install_root, checks that it holds bin/vorn, swaps it
// with install_root and removes the old installation. On failure install_root is as it was.
Result<void> install_package(int fd, std::filesystem::path const& install_root);

}

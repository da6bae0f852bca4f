#pragma once
// Pasted images kept as temporary files for the agents, and their removal.

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Writes the bytes to <temp>/vorn-<uuid>.png, created exclusively with mode 0600. Fails with
// "No image data provided" or "Failed to save image: {}".
Result<std::string> save_pasted_image(std::string_view bytes, std::filesystem::path const& temp_folder);

// Deletes each path that names a pasted-image file directly in the temporary folder; skips every
// other path and ignores every failure.
void remove_pasted_images(std::vector<std::string> const& paths, std::filesystem::path const& temp_folder);

bool is_pasted_image_path(std::filesystem::path const& path, std::filesystem::path const& temp_folder);

}

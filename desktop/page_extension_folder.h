#pragma once
// Where the web process extension (desktop/page_extension) is, found from the program's own path:
// beside the program in the build tree, under lib/vorn in the install folder.

#include <filesystem>
#include <optional>

namespace vorn::desktop {

// The file name of the extension's library.
inline constexpr char const* page_extension_file = "libvorn-page-extension.so";

// The folder that holds the extension for the program at executable, if any.
std::optional<std::filesystem::path> page_extension_folder_of(std::filesystem::path const& executable);

// The same for the running program; none when its path cannot be read.
std::optional<std::filesystem::path> page_extension_folder();

}

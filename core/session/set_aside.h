#pragma once
// Moving a file the program cannot read out of the way, so that nothing written later replaces it:
// whatever the user had in it stays on disk, beside the new file.

#include "base/result.h"

#include <filesystem>

namespace vorn {

// Renames <folder>/<stem>.json to <folder>/<stem>.unreadable-<UTC time>.json (with "-2", "-3", ...
// when that name is taken) and answers the new path. Errors carry the system's text.
Result<std::filesystem::path> set_file_aside(std::filesystem::path const& file);

}

#pragma once
// A whole file a test made, for comparing: read as the core reads files, with room for any fixture.

#include "base/result.h"

#include <filesystem>
#include <string>

namespace vorn {

Result<std::string> read_file(std::filesystem::path const& path);

}

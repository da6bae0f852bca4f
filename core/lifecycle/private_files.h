#pragma once
// Files the program makes for the desktop's own use (the tray's icon), kept in the user's private
// folder for this program's scratch files, never in a folder someone else could have put there.

#include "base/result.h"

#include <filesystem>
#include <string_view>

namespace vorn {

// Writes bytes to <free agents folder>/<name> once that folder is checked (made with mode 0700
// when missing; a link, a file or a folder others may write to is refused) and answers the path.
Result<std::filesystem::path> write_private_file(std::string_view name, std::string_view bytes);

}

#pragma once
// The one way the core writes a file safely: a temporary file in the same folder, flushed, then
// renamed over the target, so a crash never leaves a half-written file. Writes to one path from
// several threads are serialised.

#include "base/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn {

// Creates missing parent folders, writes contents atomically. Errors carry errno's text.
Result<void> write_file_atomic(std::filesystem::path const& path, std::string_view contents);

// Whole-file read. BinaryNotFound for a missing file, other kinds from errno.
Result<std::string> read_file(std::filesystem::path const& path);

// Creates a new file exclusively (O_EXCL | O_NOFOLLOW, mode 0600) and writes the bytes.
Result<void> create_file_exclusive(std::filesystem::path const& path, std::string_view contents);

// Folders named by the page must be absolute: a relative one would be resolved against Vorn's own
// working folder. InvalidPath "{path} is not an absolute path" otherwise.
Result<void> require_absolute_path(std::filesystem::path const& path);

// True when something (file, folder, link, even a dangling link) stands at the path. The lookup
// does not follow links, and a lookup that fails for any reason counts as nothing there.
bool path_entry_exists(std::filesystem::path const& path);

}

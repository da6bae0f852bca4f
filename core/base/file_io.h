#pragma once
// The one way the core writes a file safely: a temporary file in the same folder, flushed, then
// renamed over the target, so a crash never leaves a half-written file. Writes to one path from
// several threads are serialised.

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The temporary file of a write is "<path>.tmp-" and six letters or digits.
inline constexpr std::string_view temporary_suffix = ".tmp-";

// Whether a written file must be on the disk before it takes its name: yes for files the user
// would lose (settings, the session); no for a file made anew that a crash loses nothing by.
enum class Durability { Synced,
    Unsynced };

// Creates missing parent folders, writes contents atomically. A file that is replaced keeps its
// mode; a new one is made with mode 0600. Errors name the failed call and the path
// (AppError::from_system_call).
Result<void> write_file_atomic(std::filesystem::path const& path, std::string_view contents,
    Durability durability = Durability::Synced);

// The same for a file inside a folder that something other than the core fills (a worktree, a
// repository's git folder): root/relative is written only through real folders below root, each
// opened from the one above without following a link (missing ones are made, mode 0755). A link
// where a folder or the file is expected is refused: InvalidPath "{path} is a link, not a folder:
// nothing is written through it" ("{path} is a link: ..." for the file itself).
Result<void> write_file_atomic_within(std::filesystem::path const& root, std::filesystem::path const& relative,
    std::string_view contents, Durability durability = Durability::Synced);

// Makes the folders of relative below root as write_file_atomic_within does, refusing a link where
// a folder is expected.
Result<void> create_folders_within(std::filesystem::path const& root, std::filesystem::path const& relative);

// The part of path below root, compared by their names alone (nothing is looked up); none when
// path is not below root.
std::optional<std::filesystem::path> path_below(std::filesystem::path const& root, std::filesystem::path const& path);

// Whether the file is a temporary file of write_file_atomic's, by its name.
bool is_leftover_temporary(std::filesystem::path const& path);

// Removes what writes cut short (a kill during a write) left in folder and below it: regular files
// named as write_file_atomic names its temporary files. A sub-folder named skipped (one that holds
// the user's own files) is not looked into. Answers how many went.
size_t remove_leftover_temporaries(std::filesystem::path const& folder, std::string_view skipped = {});

// The one way the core reads a file, for any file (its own records too: a user, a crash or
// another program may have put anything in their place): only a regular file (links followed) of
// at most max_bytes, opened without blocking, so a FIFO, a device or a huge file answers at once.
// Each caller names its limit. Errors name the failed call and the path (InvalidPath "open {path}:
// No such file or directory (os error 2)" for a missing file; AppError::from_system_call), or are
// Message "not a regular file" or "larger than {n} bytes".
Result<std::string> read_regular_file(std::filesystem::path const& path, size_t max_bytes);

// The same, answering none when nothing is at the path (a link to nothing counts as nothing).
Result<std::optional<std::string>> read_regular_file_if_present(std::filesystem::path const& path, size_t max_bytes);

// The first bytes, at most max_bytes, of a file opened as read_regular_file opens it, whatever its
// size: for a look at a file's start without reading it whole.
Result<std::string> read_regular_file_start(std::filesystem::path const& path, size_t max_bytes);

// Creates a new file exclusively (O_EXCL | O_NOFOLLOW, mode 0600) and writes the bytes.
Result<void> create_file_exclusive(std::filesystem::path const& path, std::string_view contents);

// Folders named by the page must be absolute: a relative one would be resolved against Vorn's own
// working folder. InvalidPath "{path} is not an absolute path" otherwise.
Result<void> require_absolute_path(std::filesystem::path const& path);

// True when something (file, folder, link, even a dangling link) stands at the path. The lookup
// does not follow links, and a lookup that fails for any reason counts as nothing there.
bool path_entry_exists(std::filesystem::path const& path);

}

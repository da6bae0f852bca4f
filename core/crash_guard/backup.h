#pragma once
// The backup of the installed version that an update takes first, and that the rollback restores.

#include "crash_guard/crash_guard_files.h"

namespace vorn {

// Copies every entry of source into destination (which must exist): folders are descended into,
// everything else (links to folders too) is copied as the file it names. The first failure ends
// the copy and is returned.
Result<void> copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& destination);

// Copies the install folder into a new folder beside previous-version and renames it into place,
// so a failed backup leaves the previous good one, and previous-version is never partial. Then
// writes the .just-updated marker.
Result<void> backup_current_install(std::filesystem::path const& config, std::filesystem::path const& install);

}

#pragma once
// The check for a new version that keeps failing right after start, and the record of a rollback
// that the next start reports once.

#include "crash_guard/crash_guard_files.h"

#include <optional>

namespace vorn {

// What a rollback abandons and what it restores; also the content of rollback-info.json.
struct RollbackInfo {
    std::string current_version;  // the version that kept failing
    std::string previous_version; // the stable version the backup holds
    bool operator==(RollbackInfo const&) const = default;
};

// Three or more launches within the last 60 s while the running version is not the stable one and
// a backup exists: the pair to roll back. Never fails; every error means no crash loop.
std::optional<RollbackInfo> check_crash_loop(std::filesystem::path const& config, std::string const& version, WallTime now);

// The stable mark's form of a version text: surrounding white space trimmed, double quotes removed.
std::string version_from_mark(std::string text);

// The version that the last rollback abandoned, remembered so that it is never offered or
// installed again; nullopt when no rollback has taken place.
std::optional<std::string> rolled_back_version(std::filesystem::path const& config);
Result<void> remember_rolled_back_version(std::filesystem::path const& config, std::string const& version);

Result<void> write_rollback_info(std::filesystem::path const& config, RollbackInfo const& info);

// Reads and deletes rollback-info.json: nothing when there is none or it is corrupt. One that
// cannot be read (a FIFO, a device, a huge file) is set aside and said in the log: nothing either.
Result<std::optional<RollbackInfo>> take_rollback_info(std::filesystem::path const& config);

}

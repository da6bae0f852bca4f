#pragma once
// The rollback to the backed-up version: a small sh script, started detached, waits until this
// process has ended, copies the backup over the install folder and starts the restored program.

#include "crash_guard/crash_loop.h"

#include <sys/types.h>

namespace vorn {

// The process the script waits for and the program it restarts.
struct RollbackTarget {
    std::filesystem::path executable; // the running program, inside the install folder
    pid_t pid = 0;
    std::string start_time;     // the process's start time from /proc; empty when unknown
    std::filesystem::path temp; // where the script's private folder is made
};

// The running program's path: InvalidPath "Cannot find current exe: {}".
Result<std::filesystem::path> current_executable();

// The install folder: the package folder around <folder>/bin/vorn that holds the package marker
// (see install_root_of). A program run from anywhere else (a build tree, a system prefix) has none:
// InvalidPath "Cannot find install directory: ..." naming the program, and nothing is rolled back.
Result<std::filesystem::path> install_dir_of(std::filesystem::path const& executable);

// The start time of a process as /proc/<pid>/stat gives it, which tells it apart from a later
// process with the same id; nullopt when it cannot be read.
std::optional<std::string> process_start_time(pid_t pid);

// This process, its executable and the temporary folder.
Result<RollbackTarget> this_process_target();

// The script's fixed text. Everything it works on arrives as its arguments: process id, start
// time, backup folder, install folder, program, rollback record.
std::string_view rollback_script_text();

// Writes rollback-info.json, deletes launches.json and starts the script detached. On success the
// caller ends the process at once; after a failure nothing announces a rollback.
Result<void> start_rollback(std::filesystem::path const& config, RollbackInfo const& info, RollbackTarget const& target);

}

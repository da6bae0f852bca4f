#pragma once
// The record of starts that the crash-loop check counts, and the mark that a version has stayed up
// long enough to count as stable.

#include "crash_guard/crash_guard_files.h"

namespace vorn {

class WorkerPool;

// Appends this start (the newest 10 are kept), or, when the marker of a fresh update is there,
// only consumes the marker: the first start of a newly installed version is not counted.
Result<void> record_launch(std::filesystem::path const& config, std::string const& version, WallTime now);

// Writes stable-version.json and keeps only the launches of the last two minutes.
Result<void> mark_stable(std::filesystem::path const& config, std::string const& version, WallTime now);

// After the delay (60 s in the program), marks the version stable on the pool; a failure is only
// logged.
void start_mark_stable_task(WorkerPool& pool, std::string version, std::chrono::milliseconds delay);

}

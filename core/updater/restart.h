#pragma once
// Starting the program again in this process: the installed program (which an update may have
// replaced) with this run's arguments.

#include "base/result.h"

#include <filesystem>

namespace vorn {

// The program a restart runs: <install folder>/bin/vorn of an installed package, else the running
// executable.
Result<std::filesystem::path> program_to_restart();

// Refuses a program that cannot be started: not a regular file, or not executable.
Result<void> check_startable(std::filesystem::path const& program);

// Replaces this process with program; returns only on failure. Descriptors above standard error
// are closed on exec, so the new program inherits no display, bus or lock.
Result<void> restart_into(std::filesystem::path const& program);

}

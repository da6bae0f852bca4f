#pragma once
// The crash guard's part of every start: record the launch, check for a crash loop and, when the
// new version keeps failing, hand over to the rollback.

#include "crash_guard/rollback.h"

#include <functional>

namespace vorn {

// Runs the start's checks in the config folder. True when a rollback was started: the caller then
// ends the process at once. Every failure is logged and the start goes on.
bool guard_launch(std::string const& version, WallTime now, std::function<Result<RollbackTarget>()> const& target);

}

#pragma once
// What ending the program does first, whether it exits or restarts: no chained agent may start any
// more, a downloaded update that was not installed is dropped with its files, and every shell and
// run the core owns is killed; a merge that is running is waited for first. Agents are stopped (or not) by the page's
// close flow before.

#include <chrono>

namespace vorn {
struct AppState;
}

namespace vorn {

// How long ending the program waits for merges that are running.
inline constexpr std::chrono::seconds merge_exit_wait {30};

// Waits (at most merge_exit_wait) for running merges, then stops the rest.
void stop_shells_and_runs_for_exit(AppState& state);

}

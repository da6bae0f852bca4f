#pragma once
// What ending the program does first, whether it exits or restarts: no chained agent may start any
// more, a downloaded update that was not installed is dropped with its files, and every shell and
// run the core owns is killed. Agents are stopped (or not) by the page's
// close flow before.

namespace vorn {
struct AppState;
}

namespace vorn::commands {

void stop_shells_and_runs_for_exit(AppState& state);

}

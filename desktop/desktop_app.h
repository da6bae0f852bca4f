#pragma once
// The desktop program: start-up in its order, the GTK application with its single-instance guard,
// and the pieces that live as long as the process (window, page view, bridge, tray).

#include "app/launch_options.h"

#include <string>
#include <vector>

namespace vorn::desktop {

// Runs the program and returns its exit status: 101 for a fatal start-up error, otherwise the
// status of the requested exit (0 when a second start handed over to the first).
// arguments: the whole command line, program name first (used again by a restart).
int run(LaunchOptions options, std::vector<std::string> arguments);

}

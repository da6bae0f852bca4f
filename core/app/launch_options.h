#pragma once
// The program's command-line switches. Anything else on the command line is ignored, so a desktop
// launcher that passes file names or unknown options changes nothing.

#include <span>

namespace vorn {

struct LaunchOptions {
    // --automation: lets WebKitWebDriver control the window (the end-to-end tests). Off by
    // default because the driver controls the program through an open inspector port.
    bool automation = false;
    // --dev: loads the page from the development server instead of the embedded files.
    bool dev = false;
};

// arguments excludes the program name.
LaunchOptions parse_launch_options(std::span<char const* const> arguments);

}

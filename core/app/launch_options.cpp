/*
 * Turns the arguments into switches by exact match in one pass, so order and repeats do not matter
 * and null entries are skipped.
 */
#include "app/launch_options.h"

#include <string_view>

namespace vorn {

LaunchOptions parse_launch_options(std::span<char const* const> arguments)
{
    LaunchOptions options;
    for (char const* argument : arguments) {
        if (!argument)
            continue;
        std::string_view text(argument);
        if (text == "--automation")
            options.automation = true;
        else if (text == "--dev")
            options.dev = true;
    }
    return options;
}

}

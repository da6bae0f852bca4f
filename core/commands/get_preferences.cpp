#include "commands/commands.h"
#include "session/preferences_store.h"

namespace vorn::commands {

namespace {

// The page's settings, or the built-in ones when there is no usable preferences.json.
Result<Json> get_preferences(CommandContext&, Args const&) { return load_page_file(PageFile::Preferences); }

}

extern constexpr CommandSpec get_preferences_command {
    .name = "get_preferences",
    .run_on = RunOn::Worker,
    .handler = &get_preferences,
    .arguments = {},
};

}

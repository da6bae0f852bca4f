#include "commands/commands.h"
#include "session/preferences_store.h"

namespace vorn::commands {

namespace {

// Replaces preferences.json with the value the page sends, whatever its shape.
Result<Json> save_preferences(CommandContext&, Args const& args)
{
    auto preferences = TRY(args.required_any("preferences"));
    TRY(store_page_file(PageFile::Preferences, preferences));
    return Json(nullptr);
}

}

extern constexpr CommandSpec save_preferences_command {
    .name = "save_preferences",
    .run_on = RunOn::Worker,
    .handler = &save_preferences,
    .arguments = {"preferences"},
};

}

#include "commands/commands.h"
#include "session/preferences_store.h"

namespace vorn::commands {

namespace {

// The dock's layout presets, or {"activePreset": "default", "presets": {}} when there is no
// usable layouts.json.
Result<Json> get_layouts(CommandContext&, Args const&) { return load_page_file(PageFile::Layouts); }

}

extern constexpr CommandSpec get_layouts_command {
    .name = "get_layouts",
    .run_on = RunOn::Worker,
    .handler = &get_layouts,
    .arguments = {},
};

}

#include "commands/commands.h"
#include "session/preferences_store.h"

namespace vorn::commands {

namespace {

// Replaces layouts.json with the whole layouts record the page sends.
Result<Json> save_layouts(CommandContext&, Args const& args)
{
    auto layouts = TRY(args.required_any("layouts"));
    TRY(store_page_file(PageFile::Layouts, layouts));
    return Json(nullptr);
}

}

extern constexpr CommandSpec save_layouts_command {
    .name = "save_layouts",
    .run_on = RunOn::Worker,
    .handler = &save_layouts,
    .arguments = {"layouts"},
};

}

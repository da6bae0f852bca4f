#include "app/app_state.h"
#include "commands/commands.h"

namespace vorn::commands {

namespace {

// Looks for a newer version; {version, date, body} becomes the pending update, or null. Any earlier
// pending update is released.
Result<Json> check_for_update(CommandContext& ctx, Args const&)
{
    auto offer = TRY(ctx.state.updater.check(running_updater_setup()));
    if (!offer)
        return Json(nullptr);
    auto optional = [](std::optional<std::string> const& text) { return text ? Json(*text) : Json(nullptr); };
    return Json {{"version", offer->version}, {"date", optional(offer->date)}, {"body", optional(offer->body)}};
}

}

extern constexpr CommandSpec check_for_update_command {
    .name = "check_for_update",
    .run_on = RunOn::Worker,
    .handler = &check_for_update,
    .arguments = {},
};

}

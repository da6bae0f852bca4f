/*
 * Reads the data kept for one workspace and answers it as JSON; a failed read is passed on as the
 * command's error.
 */
#include "commands/commands.h"
#include "run/review_records.h"

namespace vorn::commands {

namespace {

Result<Json> read_gstack_data(CommandContext&, Args const& args)
{
    auto workspace = TRY(args.text("workspace"));
    // The qualifier picks the function from review_records.h; the bare name would find this
    // handler.
    return to_json(TRY(vorn::read_gstack_data(workspace)));
}

}

extern constexpr CommandSpec read_gstack_data_command {
    .name = "read_gstack_data",
    .run_on = RunOn::Worker,
    .handler = &read_gstack_data,
    .arguments = {"workspace"},
};

}

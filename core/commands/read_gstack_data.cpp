#include "commands/commands.h"
#include "run/review_records.h"

namespace vorn::commands {

Result<Json> read_gstack_data(CommandContext&, Args const& args)
{
    auto workspace = TRY(args.text("workspace"));
    return to_json(TRY(vorn::read_gstack_data(workspace)));
}

}

#include "commands/agent_diff_targets.h"
#include "commands/commands.h"

namespace vorn::commands {

Result<Json> get_unified_diff(CommandContext& context, Args const&)
{
    auto targets = active_agent_diff_targets(context.state);
    Json records = Json::array();
    for (auto const& record : unified_diffs(targets))
        records.push_back(to_json(record));
    return records;
}

}

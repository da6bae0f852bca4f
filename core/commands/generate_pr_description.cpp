#include "flows/branch_text_generation.h"

namespace vorn::commands {

namespace {

// Starts the writing of a pull-request title and description for the agent's branch; the text
// arrives as "agent-event" PrDescriptionGenerated or PrDescriptionFailed.
Result<Json> generate_pr_description(CommandContext& ctx, Args const& args)
{
    return start_branch_text_generation(ctx, args, pr_description_request);
}

}

extern constexpr CommandSpec generate_pr_description_command {
    .name = "generate_pr_description",
    .run_on = RunOn::Worker,
    .handler = &generate_pr_description,
    .arguments = {"agentId"},
};

}

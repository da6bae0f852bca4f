#include "flows/branch_text_generation.h"

namespace vorn::commands {

namespace {

// Starts the writing of a squash-merge message for everything on the agent's branch; the text
// arrives as "agent-event" MergeMessageGenerated or MergeMessageFailed.
Result<Json> generate_merge_message(CommandContext& ctx, Args const& args)
{
    return start_branch_text_generation(ctx, args, merge_message_request);
}

}

extern constexpr CommandSpec generate_merge_message_command {
    .name = "generate_merge_message",
    .run_on = RunOn::Worker,
    .handler = &generate_merge_message,
    .arguments = {"agentId"},
};

}

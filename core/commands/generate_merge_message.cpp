#include "commands/branch_text_generation.h"

namespace vorn::commands {

// Starts the writing of a squash-merge message for everything on the agent's branch; the text
// arrives as "agent-event" MergeMessageGenerated or MergeMessageFailed.
Result<Json> generate_merge_message(CommandContext& ctx, Args const& args)
{
    return start_branch_text_generation(ctx, args, merge_message_request);
}

}

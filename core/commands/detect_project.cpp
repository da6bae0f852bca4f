/*
 * Answers with the scripts detected in a worktree folder; the only error returned here is that of
 * a bad folder argument.
 */
#include "commands/commands.h"
#include "run/project_detection.h"

namespace vorn::commands {

namespace {

Result<Json> detect_project(CommandContext&, Args const& args)
{
    auto folder = TRY(args.folder("worktreePath"));
    return to_json(detect_project_scripts(folder));
}

}

extern constexpr CommandSpec detect_project_command {
    .name = "detect_project",
    .run_on = RunOn::Worker,
    .handler = &detect_project,
    .arguments = {"worktreePath"},
};

}

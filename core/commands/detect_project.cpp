#include "commands/commands.h"
#include "run/project_detection.h"

namespace vorn::commands {

Result<Json> detect_project(CommandContext&, Args const& args)
{
    auto folder = TRY(args.folder("worktreePath"));
    return to_json(detect_project_scripts(folder));
}

}

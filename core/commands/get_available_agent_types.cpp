#include "commands/commands.h"

namespace vorn::commands {

Result<Json> get_available_agent_types(CommandContext&, Args const&)
{
    return Json::array();
}

}

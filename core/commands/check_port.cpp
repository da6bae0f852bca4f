#include "commands/commands.h"
#include "run/port_probe.h"

namespace vorn::commands {

Result<Json> check_port(CommandContext&, Args const& args)
{
    auto port = TRY(args.u16("port"));
    return to_json(vorn::check_port(port));
}

}

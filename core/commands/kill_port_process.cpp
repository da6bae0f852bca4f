#include "commands/commands.h"

namespace vorn::commands {

namespace {

// Freeing a port by ending whoever holds it is left to the user.
Result<Json> kill_port_process(CommandContext&, Args const& args)
{
    auto port = TRY(args.u16("port"));
    return AppError::message("Port " + std::to_string(port) + " kill not yet implemented \u2014 please close the process manually");
}

}

extern constexpr CommandSpec kill_port_process_command {
    .name = "kill_port_process",
    .run_on = RunOn::Worker,
    .handler = &kill_port_process,
    .arguments = {"port"},
};

}

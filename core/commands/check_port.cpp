/*
 * Probes one port and answers with the probe's result as JSON.
 */
#include "commands/commands.h"
#include "run/port_probe.h"

namespace vorn::commands {

namespace {

Result<Json> check_port(CommandContext&, Args const& args)
{
    auto port = TRY(args.u16("port"));
    // The prefix is needed: a bare check_port would name this handler, which takes other
    // arguments.
    return to_json(vorn::check_port(port));
}

}

extern constexpr CommandSpec check_port_command {
    .name = "check_port",
    .run_on = RunOn::Worker,
    .handler = &check_port,
    .arguments = {"port"},
};

}

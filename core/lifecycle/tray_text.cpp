/*
 * Turns the number of agents into the tray's tooltip text and passes that text on to the host.
 */
#include "lifecycle/tray_text.h"

#include "base/host.h"

namespace vorn {

std::string tray_tooltip_text(size_t agent_count)
{
    if (agent_count == 0)
        return "Vorn (idle)";
    return "Vorn (" + std::to_string(agent_count) + (agent_count == 1 ? " agent)" : " agents)");
}

void update_tray_tooltip(Host& host, size_t agent_count) { host.set_tray_tooltip(tray_tooltip_text(agent_count)); }

}

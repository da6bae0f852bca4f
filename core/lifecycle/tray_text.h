#pragma once

#include <cstddef>
#include <string>

namespace vorn {

class Host;

// "Vorn (idle)" for none, else "Vorn (1 agent)", "Vorn (3 agents)".
std::string tray_tooltip_text(size_t agent_count);

// Called with the agent list's new length right after agents are added or removed.
void update_tray_tooltip(Host& host, size_t agent_count);

}

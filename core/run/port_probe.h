#pragma once
// Whether a TCP port on the loopback address is free, by binding it for a moment.

#include "base/json.h"

#include <cstdint>

namespace vorn {

struct PortStatus {
    bool available = false;
    // The process holding the port; never looked up, so always null.
};

Json to_json(PortStatus const& status);

PortStatus check_port(uint16_t port);

}

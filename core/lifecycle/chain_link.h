#pragma once
// Agent chains: a successor agent that starts when its predecessor's program ends.

#include <string>

namespace vorn {

enum class ChainStatus { Pending, Triggered, Skipped, Failed };

struct SuccessorConfig {
    std::string workspace;
    std::string instruction;
    std::string name;
    std::string agent_type;
};

struct ChainLink {
    std::string chain_id;
    std::string predecessor_id;
    SuccessorConfig successor;
    ChainStatus status = ChainStatus::Pending;
};

}

#pragma once
// Agent chains: a successor agent that starts when its predecessor's program ends by itself.

#include "agent/agent_info.h"
#include "base/json.h"
#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// Declaration order is part of the format. Failed is a value of the format only: nothing assigns
// it.
enum class ChainStatus { Pending,
    Triggered,
    Skipped,
    Failed };

// The agent to start; members in the order of their JSON form.
struct SuccessorConfig {
    std::filesystem::path workspace;
    std::string instruction;
    std::string name;
    AgentType agent_type = AgentType::ClaudeCode;

    bool operator==(SuccessorConfig const&) const = default;
};

struct ChainLink {
    std::string chain_id;
    std::string predecessor_id;
    SuccessorConfig successor_config;
    ChainStatus status = ChainStatus::Pending;

    bool operator==(ChainLink const&) const = default;
};

std::string_view chain_status_name(ChainStatus status);

// The link as JSON with its keys in declaration order (nested config likewise), status and agent
// type as their variant names. Fails when the workspace path is not valid UTF-8.
Result<OrderedJson> chain_link_to_json(ChainLink const& link);

// Reads a link from an object (keys in any order, unknown keys skipped, all four required) or
// from an array of exactly the four values in order. The status is one of the four names exactly,
// or an object whose only key is such a name with a null value. The error text names the missing
// key or lists the accepted names. Keys given twice cannot be seen in a parsed Json value; the
// session reader detects them while parsing the text.
Result<ChainLink> chain_link_from_json(Json const& value);
Result<SuccessorConfig> successor_config_from_json(Json const& value);

}

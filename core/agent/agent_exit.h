#pragma once
// The agent runtime's exit channel: agent sessions send one notice when their program ends; the
// spawn-request task reads them (and starts chained successors).

#include "base/bounded_channel.h"

#include <functional>
#include <memory>
#include <string>

namespace vorn {

struct AgentExitNotice {
    std::string agent_id;
    bool success = false;
};

using AgentExitChannel = BoundedChannel<AgentExitNotice>;
constexpr size_t agent_exit_channel_capacity = 32;

// A session's exit notice (PtySpawnRequest::exit_notice) that sends agent_id's notice to channel;
// none without a channel.
inline std::function<void(bool success)> exit_notice_to(std::shared_ptr<AgentExitChannel> channel, std::string agent_id)
{
    if (!channel)
        return nullptr;
    return [channel = std::move(channel), agent_id = std::move(agent_id)](bool success) {
        channel->send(AgentExitNotice {agent_id, success});
    };
}

}

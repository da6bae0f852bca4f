#include "lifecycle/spawn_requests.h"

#include "base/log.h"
#include "base/worker_pool.h"
#include "lifecycle/agent_runtime.h"
#include "lifecycle/agent_spawn.h"
#include "lifecycle/chain_map.h"

namespace vorn {

void process_spawn_requests(AgentRuntime& state, Host& host)
{
    auto& channel = *state.exit_channel;
    while (auto notice = channel.receive()) {
        // Notices still queued when Vorn shuts down come from programs it is ending.
        if (channel.closed())
            return;
        // The chain map's lock is held only for the status change, never while a successor starts.
        auto successors = state.chain_map.with(
            [&](ChainMap& map) { return trigger_chain_successors(map, notice->agent_id, notice->success); });
        for (auto const& config : successors) {
            if (channel.closed())
                return;
            start_successor(state, host, config);
        }
    }
}

void start_spawn_request_task(AgentRuntime& state, Host& host, WorkerPool& pool)
{
    auto started = pool.submit([&state, &host] { process_spawn_requests(state, host); });
    if (!started)
        log_error("vorn_lib", "the spawn-request task did not start: " + started.error().detail);
}

void stop_spawn_requests(AgentRuntime& state) { state.exit_channel->close(); }

}

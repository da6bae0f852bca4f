#pragma once
// The spawn-request task: the one reader of the agent-exit channel. For each notice it fires the
// chain links of that agent and starts the successors they yield,
// one after another.

namespace vorn {

struct AgentRuntime;
class Host;
class WorkerPool;

// Handles notices until the channel is closed. A notice of a program that was killed marks the
// links Skipped; once the channel is closed (shutting down) no successor is started any more.
void process_spawn_requests(AgentRuntime& state, Host& host);

// Runs process_spawn_requests on the pool for the life of the program. Call once, at set-up.
void start_spawn_request_task(AgentRuntime& state, Host& host, WorkerPool& pool);

// Closes the agent-exit channel: the task ends and no chained successor starts after this. Called
// when Vorn shuts down, before the agents' programs go.
void stop_spawn_requests(AgentRuntime& state);

}

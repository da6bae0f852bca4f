#pragma once
// A whole core without a window: isolated folders, AppState, a worker pool, a recording host and
// the dispatcher. call() sends a command as the page would and waits for its answer.

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "base/worker_pool.h"
#include "support/test_env.h"

#include <memory>
#include <string>

namespace vorn::test {

struct CallResult {
    bool found = false; // false: no such command
    bool ok = false;
    Json value; // the result, or the rejection text as a JSON string

    std::string error_text() const { return value.is_string() ? value.get<std::string>() : dump_json(value); }
};

class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    CallResult call(std::string const& command, Json args = Json::object(), int timeout_ms = 30000);
    // A dispatcher of every command that runs its jobs on workers instead of the fixture's pool.
    std::unique_ptr<Dispatcher> dispatcher_on(WorkerPool& workers);

    IsolatedHome home;
    RecordingHost host;
    std::unique_ptr<AppState> state;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<Dispatcher> dispatcher;
};

}

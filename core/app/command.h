#pragma once
// What every command handler receives, and the shape of one row of the command table.

#include "app/args.h"
#include "base/json.h"
#include "base/result.h"

#include <span>
#include <string_view>

namespace vorn {

struct AppState;
class Host;
class WorkerPool;

struct CommandContext {
    AppState& state;
    Host& host;
    WorkerPool& pool;
};

using CommandHandler = Result<Json> (*)(CommandContext&, Args const&);

enum class RunOn {
    // A task on the worker pool; answers when it ends.
    Worker,
    // Runs inside the dispatcher's call and has answered before it returns.
    AtOnce,
};

struct CommandSpec {
    std::string_view name;
    RunOn run_on;
    CommandHandler handler;
    // When set, calls with the same value of this argument run one after another in call order
    // (keystrokes to one terminal must arrive in the order typed).
    std::string_view ordered_by = {};
    // When set, the allocator gives its free memory back to the system after the call (and its
    // arguments) are done with: the call frees much (a removed agent, a saved session).
    bool releases_memory = false;
};

}

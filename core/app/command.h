#pragma once
// What every command handler receives, and how a command declares itself: each command's file
// defines its CommandSpec beside its handler (name, run mode, ordering key, argument names); the
// table in commands/ only lists them, and the dispatcher runs what the table lists.

#include "app/args.h"
#include "base/json.h"
#include "base/result.h"

#include <array>
#include <initializer_list>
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
// A command's way that never waits, tried inside the dispatcher's call: the answer, or nothing
// when the call would have to wait (a lock held, a full queue) or fail; the call then takes its
// ordinary way.
using QuickHandler = std::optional<Result<Json>> (*)(CommandContext&, Args const&);

enum class RunOn {
    // A task on the worker pool; answers when it ends.
    Worker,
    // Runs inside the dispatcher's call and has answered before it returns.
    AtOnce,
};

// The JSON keys a command reads, fixed when the program is built. Reading any other key is a
// fault of the command (see Args), and the page's command client must send exactly these.
class ArgumentNames {
public:
    static constexpr size_t capacity = 12;

    constexpr ArgumentNames() = default;
    constexpr ArgumentNames(std::initializer_list<std::string_view> names)
    {
        // Outside constant evaluation this cannot be reached: every CommandSpec is constexpr, so
        // a command with too many arguments does not build.
        if (names.size() > capacity)
            throw "a command declares more arguments than ArgumentNames holds";
        for (auto name : names)
            m_names[m_count++] = name;
    }

    constexpr std::span<std::string_view const> names() const { return {m_names.data(), m_count}; }
    constexpr bool contains(std::string_view key) const
    {
        for (auto name : names())
            if (name == key)
                return true;
        return false;
    }

private:
    std::array<std::string_view, capacity> m_names {};
    size_t m_count = 0;
};

struct CommandSpec {
    std::string_view name;
    RunOn run_on;
    CommandHandler handler;
    ArgumentNames arguments;
    // When set, calls with the same value of this argument run one after another in call order
    // (keystrokes to one terminal must arrive in the order typed).
    std::string_view ordered_by = {};
    // When set, the allocator gives its free memory back to the system after the call (and its
    // arguments) are done with: the call frees much (a removed agent, a saved session).
    bool releases_memory = false;
    // For a Worker command: tried first, on the calling thread, when no earlier call of its order
    // is still queued. A keystroke then reaches its terminal without waiting for a pool thread to
    // wake, which on a busy machine can take milliseconds.
    QuickHandler quick = nullptr;
};

// The commands a dispatcher runs: the table in commands/command_table.cpp.
using CommandTable = std::span<CommandSpec const* const>;

}

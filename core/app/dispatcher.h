#pragma once
// Routes a page call to its command. The web view's message arrives on the GTK thread, which only
// looks the name up and queues the job; the reply callback runs on the thread that finished.

#include "app/command.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorn {

class Dispatcher {
public:
    // Called exactly once per accepted call: ok with the result, or not ok with the error text.
    using Reply = std::function<void(bool ok, Json value)>;

    // table: the commands this dispatcher runs (the program passes commands' command_table()).
    Dispatcher(AppState& state, Host& host, WorkerPool& pool, CommandTable table)
        : m_context {state, host, pool}
        , m_table(table)
        , m_names(name_lengths_of(table))
    {
    }
    Dispatcher(Dispatcher const&) = delete;
    Dispatcher& operator=(Dispatcher const&) = delete;
    // Waits until no queue of ordered calls is being drained: the drainers run on the pool and
    // use this object to the end.
    ~Dispatcher();

    // False when name is no command (the call is dropped unanswered; the caller rejects with
    // "Command {} not found"). Otherwise the command will answer through reply, also when no
    // thread can be started to run it ("Failed to start a thread for {name}: {reason}").
    bool dispatch(std::string_view name, Json args, Reply reply);

    CommandSpec const* find_command(std::string_view name) const;

private:
    // The shortest and the longest name in the table: a name outside them is no command, found
    // without looking at the table.
    struct NameLengths {
        size_t shortest = 0;
        size_t longest = 0;
    };
    static NameLengths name_lengths_of(CommandTable table);

    void run(CommandSpec const& spec, Json const& args, Reply const& reply);
    // Answers the call on its quick way if it can have it now; false when it takes the ordinary way.
    bool run_quick(CommandSpec const& spec, std::string const& key, Json const& args, Reply const& reply);
    // Fails when no thread can be had to drain a new queue; job is then dropped.
    Result<void> enqueue_ordered(std::string key, std::function<void()> job);

    CommandContext m_context;
    CommandTable m_table;
    NameLengths m_names;
    std::mutex m_ordered_mutex;
    // Per-terminal queues of calls waiting for the one running before them.
    std::unordered_map<std::string, std::deque<std::function<void()>>> m_ordered;
    std::condition_variable m_drainers_done;
};

}

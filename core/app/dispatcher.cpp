#include "app/dispatcher.h"

#include "base/answer_text.h"
#include "base/log.h"
#include "base/worker_pool.h"
#include "platform/memory.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace vorn {

Dispatcher::~Dispatcher()
{
    std::unique_lock lock(m_ordered_mutex);
    m_drainers_done.wait(lock, [&] { return m_ordered.empty(); });
}

Dispatcher::NameLengths Dispatcher::name_lengths_of(CommandTable table)
{
    if (table.empty())
        return {};
    NameLengths lengths {table.front()->name.size(), table.front()->name.size()};
    for (auto const* spec : table) {
        lengths.shortest = std::min(lengths.shortest, spec->name.size());
        lengths.longest = std::max(lengths.longest, spec->name.size());
    }
    return lengths;
}

CommandSpec const* Dispatcher::find_command(std::string_view name) const
{
    // The comparison is exact and allocates nothing.
    if (name.size() < m_names.shortest || name.size() > m_names.longest)
        return nullptr;
    for (auto const* spec : m_table) {
        if (spec->name.size() == name.size() && spec->name == name)
            return spec;
    }
    return nullptr;
}

void Dispatcher::run(CommandSpec const& spec, Json const& args, Reply const& reply)
{
    try {
        Args reader(spec.name, args, spec.arguments.names());
        auto result = spec.handler(m_context, reader);
        if (result)
            reply(true, std::move(result).value());
        else
            reply(false, Json(answer_error_text(result.error().shown())));
    } catch (std::exception const& e) {
        // A bug alarm, not a path: handlers return errors as values.
        log_error("vorn_lib::commands", std::string(spec.name) + " threw: " + e.what());
        reply(false, Json(answer_error_text(std::string("Internal error in ") + std::string(spec.name) + ": " + e.what())));
    } catch (...) {
        log_error("vorn_lib::commands", std::string(spec.name) + " threw");
        reply(false, Json(std::string("Internal error in ") + std::string(spec.name)));
    }
}

bool Dispatcher::dispatch(std::string_view name, Json args, Reply reply)
{
    auto const* spec = find_command(name);
    if (!spec)
        return false;
    if (spec->run_on == RunOn::AtOnce) {
        run(*spec, args, reply);
        return true;
    }
    std::string key;
    if (!spec->ordered_by.empty()) {
        key = spec->name;
        key += '\x1f';
        if (auto value = json_string(args, spec->ordered_by))
            key += *value;
    }
    if (spec->quick && run_quick(*spec, key, args, reply))
        return true;
    // Kept to answer the call when no thread can be had to run it.
    auto refuse = [name = spec->name, reply](AppError const& error) {
        reply(false, Json(answer_error_text("Failed to start a thread for " + std::string(name) + ": " + error.detail)));
    };
    auto job = [this, spec, args = std::make_shared<Json>(std::move(args)), reply = std::move(reply)]() mutable {
        run(*spec, *args, reply);
        if (spec->releases_memory) {
            args.reset();
            release_free_memory();
        }
    };
    if (key.empty()) {
        if (auto queued = m_context.pool.submit(std::move(job)); !queued)
            refuse(queued.error());
        return true;
    }
    if (auto queued = enqueue_ordered(std::move(key), std::move(job)); !queued)
        refuse(queued.error());
    return true;
}

bool Dispatcher::run_quick(CommandSpec const& spec, std::string const& key, Json const& args, Reply const& reply)
{
    std::optional<Result<Json>> result;
    try {
        // Under the lock, so that no call of the same order is queued meanwhile: while one waits
        // in a queue, the later ones must wait behind it.
        std::lock_guard lock(m_ordered_mutex);
        if (!key.empty() && m_ordered.contains(key))
            return false;
        Args reader(spec.name, args, spec.arguments.names());
        result = spec.quick(m_context, reader);
    } catch (std::exception const& e) {
        // A bug alarm, not a path; the ordinary way answers the call.
        log_error("vorn_lib::commands", std::string(spec.name) + " threw on its quick way: " + e.what());
        return false;
    }
    if (!result)
        return false;
    if (*result)
        reply(true, std::move(*result).value());
    else
        reply(false, Json(answer_error_text(result->error().shown())));
    return true;
}

Result<void> Dispatcher::enqueue_ordered(std::string key, std::function<void()> job)
{
    std::lock_guard lock(m_ordered_mutex);
    auto& queue = m_ordered[key];
    queue.push_back(std::move(job));
    if (queue.size() > 1)
        return {}; // The running job's drainer will take it.
    // One drainer per key runs the queued calls in order, then removes the empty queue.
    auto drainer = m_context.pool.submit([this, key] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard inner(m_ordered_mutex);
                auto& pending = m_ordered[key];
                next = std::move(pending.front());
            }
            next();
            next = nullptr;
            std::lock_guard inner(m_ordered_mutex);
            auto it = m_ordered.find(key);
            it->second.pop_front();
            if (it->second.empty()) {
                m_ordered.erase(it);
                // Notified under the lock: the destructor may run as soon as it sees no queue.
                if (m_ordered.empty())
                    m_drainers_done.notify_all();
                return;
            }
        }
    });
    if (!drainer) {
        // Nothing runs this queue: the call is answered instead, and the empty queue goes.
        m_ordered.erase(key);
        if (m_ordered.empty())
            m_drainers_done.notify_all();
    }
    return drainer;
}

}

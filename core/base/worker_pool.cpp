#include "base/worker_pool.h"

#include "base/log.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

namespace vorn {

namespace {
// A worker that has had nothing to do for this long ends; a burst of terminal writes or command
// calls therefore reuses threads instead of starting one per call.
constexpr auto idle_timeout = std::chrono::seconds(30);
}

WorkerPool::~WorkerPool()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    m_all_done.wait(lock, [&] { return m_threads == 0; });
}

Result<void> WorkerPool::start_detached_thread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
        return {};
    } catch (std::system_error const& e) {
        return AppError::message(os_error_text(e.code().value()));
    }
}

Result<void> WorkerPool::submit(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_idle >= m_jobs.size()) {
        m_wake.notify_one();
        return {};
    }
    if (m_threads >= m_max_threads)
        return {}; // A worker takes it once it is free.
    ++m_threads;
    auto started = m_start_thread([this] { worker_loop(); });
    if (started)
        return {};
    --m_threads;
    // A running worker will come to the job in its turn; without one, nobody would.
    if (m_threads > 0)
        return {};
    m_jobs.pop_back();
    return started;
}

void WorkerPool::worker_loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_jobs.empty()) {
            if (m_stopping)
                break;
            ++m_idle;
            bool woke = m_wake.wait_for(lock, idle_timeout, [&] { return !m_jobs.empty() || m_stopping; });
            --m_idle;
            if (!woke)
                break;
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        try {
            job();
        } catch (std::exception const& e) {
            log_error("vorn_lib", std::string("worker job threw: ") + e.what());
        } catch (...) {
            log_error("vorn_lib", "worker job threw");
        }
        job = nullptr;
        lock.lock();
    }
    --m_threads;
    if (m_threads == 0)
        m_all_done.notify_all();
}

}

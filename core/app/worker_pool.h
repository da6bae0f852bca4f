#pragma once
// The run time for commands and background tasks: a cached pool that starts a new thread whenever
// no worker is idle, so a slow command never delays another. Idle workers end after a while.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vorn {

class WorkerPool {
public:
    WorkerPool() = default;
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;
    // Waits for running jobs to finish; queued jobs still run first.
    ~WorkerPool();

    void submit(std::function<void()> job);

private:
    void worker_loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_all_done;
    std::deque<std::function<void()>> m_jobs;
    size_t m_threads = 0;
    size_t m_idle = 0;
    bool m_stopping = false;
};

}

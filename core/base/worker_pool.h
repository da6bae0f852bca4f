#pragma once
// The run time for commands and background tasks: a pool that starts a new thread whenever no
// worker is idle, so a slow command never delays another, up to a bound: past max_threads
// workers, new work waits its turn in the order it came. Idle workers end after a while.

#include "base/result.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vorn {

class WorkerPool {
public:
    // Enough for every agent's terminal writes and the page's slow commands at once; a burst of
    // hung git runs or a flood of calls cannot start threads without end.
    static constexpr size_t default_max_threads = 64;

    // Starts a thread that runs body and lets it go; fails with the system's reason when no
    // thread can be had. The pool's own starter is start_detached_thread; tests give another.
    using ThreadStarter = std::function<Result<void>(std::function<void()> body)>;
    static Result<void> start_detached_thread(std::function<void()> body);

    explicit WorkerPool(size_t max_threads = default_max_threads, ThreadStarter start_thread = start_detached_thread)
        : m_max_threads(max_threads < 1 ? 1 : max_threads)
        , m_start_thread(std::move(start_thread))
    {
    }
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;
    // Waits for running jobs to finish; queued jobs still run first.
    ~WorkerPool();

    // Queues job; it runs on an idle worker, a new one, or once a worker is free. Fails, and drops
    // the job, only when no worker runs and none can be started: nobody would ever run it.
    Result<void> submit(std::function<void()> job);

private:
    void worker_loop();

    size_t const m_max_threads;
    ThreadStarter const m_start_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_all_done;
    std::deque<std::function<void()>> m_jobs;
    size_t m_threads = 0;
    size_t m_idle = 0;
    bool m_stopping = false;
};

}

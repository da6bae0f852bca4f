#include "app/dispatcher.h"
#include "base/worker_pool.h"
#include "support/app_fixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <thread>

using namespace vorn;
using namespace vorn::test;
using namespace std::chrono_literals;

namespace {

// A gate that jobs wait at until the test opens it; counts who is waiting.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until count jobs wait at the gate (20 s at most); answers how many do.
    int wait_for_waiting(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 20s, [&] { return m_waiting >= count; });
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

}

TEST(WorkerPool, RunsAtMostItsBoundAtOnceAndTheRestInTurn)
{
    // What the jobs use outlives the pool, whose end waits for its threads.
    Gate gate;
    std::mutex mutex;
    std::vector<int> started;
    std::atomic<int> started_threads = 0;
    WorkerPool pool(2, [&](std::function<void()> body) {
        ++started_threads;
        return WorkerPool::start_detached_thread(std::move(body));
    });
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(pool.submit([&, i] {
            {
                std::lock_guard lock(mutex);
                started.push_back(i);
            }
            gate.pass();
        }));
    }
    // The first two run and wait; the other four wait their turn without threads of their own.
    EXPECT_EQ(gate.wait_for_waiting(2), 2);
    {
        std::lock_guard lock(mutex);
        std::sort(started.begin(), started.end());
        EXPECT_EQ(started, (std::vector<int> {0, 1}));
    }
    EXPECT_EQ(started_threads, 2);
    gate.open();
    std::promise<void> last;
    ASSERT_TRUE(pool.submit([&] { last.set_value(); }));
    EXPECT_EQ(last.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(started_threads, 2);
    // Every queued job ran; the order of queued work is the dispatcher test's below.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    auto count = [&] {
        std::lock_guard lock(mutex);
        return started.size();
    };
    while (count() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(count(), 6u);
}

TEST(WorkerPool, AJobNoThreadCanRunIsRefused)
{
    std::atomic<bool> refuse = false;
    std::atomic<bool> ran = false;
    Gate gate;
    std::promise<void> done;
    WorkerPool pool(4, [&](std::function<void()> body) -> Result<void> {
        if (refuse)
            return AppError::message("Resource temporarily unavailable (os error 11)");
        return WorkerPool::start_detached_thread(std::move(body));
    });
    refuse = true;
    auto refused = pool.submit([&] { ran = true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "Resource temporarily unavailable (os error 11)");

    // With a worker running, a job that gets no thread of its own waits for that one.
    refuse = false;
    ASSERT_TRUE(pool.submit([&] { gate.pass(); }));
    EXPECT_EQ(gate.wait_for_waiting(1), 1);
    refuse = true;
    EXPECT_TRUE(pool.submit([&] { done.set_value(); }));
    gate.open();
    EXPECT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(ran);
}

TEST(WorkerPool, TheDispatcherAnswersACallNoThreadCanRun)
{
    AppFixture app;
    WorkerPool refusing(4, [](std::function<void()>) -> Result<void> {
        return AppError::message("Resource temporarily unavailable (os error 11)");
    });
    auto dispatcher = app.dispatcher_on(refusing);
    for (std::string name : {"get_agents", "write_pty"}) {
        std::promise<std::pair<bool, Json>> answer;
        ASSERT_TRUE(dispatcher->dispatch(name, Json {{"agentId", "a"}, {"data", "x"}},
            [&](bool ok, Json value) { answer.set_value({ok, std::move(value)}); }));
        auto future = answer.get_future();
        ASSERT_EQ(future.wait_for(20s), std::future_status::ready) << name;
        auto [ok, value] = future.get();
        EXPECT_FALSE(ok);
        EXPECT_EQ(value, "Failed to start a thread for " + name + ": Resource temporarily unavailable (os error 11)");
    }
}

TEST(WorkerPool, OrderedCallsKeepTheirOrderOnABoundedPool)
{
    AppFixture app;
    std::mutex mutex;
    std::map<std::string, std::vector<int>> answered;
    std::promise<void> all;
    int remaining = 40;
    WorkerPool single(1);
    auto dispatcher = app.dispatcher_on(single);
    for (int i = 0; i < 20; ++i) {
        for (std::string agent : {"a", "b"}) {
            ASSERT_TRUE(dispatcher->dispatch("write_pty", Json {{"agentId", agent}, {"data", "x"}}, [&, agent, i](bool, Json) {
                std::lock_guard lock(mutex);
                answered[agent].push_back(i);
                if (--remaining == 0)
                    all.set_value();
            }));
        }
    }
    ASSERT_EQ(all.get_future().wait_for(20s), std::future_status::ready);
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(answered["a"], expected);
    EXPECT_EQ(answered["b"], expected);
}

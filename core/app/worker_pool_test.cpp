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

namespace {

// A command with a quick way, for the dispatcher's choice between its two ways. Its calls are
// ordered by "id"; the ordinary way waits at slow_gate when "wait" is set; the quick way answers
// by "quick": "yes" (a value), "no" (it would have to wait) or "fail" (an error).
Gate* slow_gate = nullptr;
std::mutex ways_mutex;
std::vector<std::string> ways;

void note_way(std::string way)
{
    std::lock_guard lock(ways_mutex);
    ways.push_back(std::move(way));
}

Result<Json> ordinary_way(CommandContext&, Args const& args)
{
    auto name = TRY(args.text("name"));
    if (TRY(args.optional_bool("wait")).value_or(false))
        slow_gate->pass();
    note_way("ordinary " + name);
    return Json("ordinary " + name);
}

std::optional<Result<Json>> quick_way(CommandContext&, Args const& args)
{
    auto name = args.text("name").value();
    auto quick = args.text("quick").value();
    if (quick == "no")
        return std::nullopt;
    note_way("quick " + name);
    if (quick == "fail")
        return Result<Json>(AppError::message("quick failure " + name));
    return Result<Json>(Json("quick " + name));
}

constexpr CommandSpec quick_command {
    .name = "test_quick_command",
    .run_on = RunOn::Worker,
    .handler = &ordinary_way,
    .arguments = {"id", "name", "quick", "wait"},
    .ordered_by = "id",
    .quick = &quick_way,
};
constexpr CommandSpec const* quick_table[] = {&quick_command};

}

TEST(WorkerPool, AQuickWayAnswersOnTheCallingThreadUnlessAnEarlierCallOfItsOrderWaits)
{
    AppFixture app;
    Gate gate;
    slow_gate = &gate;
    ways.clear();
    WorkerPool workers(4);
    Dispatcher dispatcher(*app.state, app.host, workers, quick_table);

    struct Answer {
        std::promise<std::pair<bool, Json>> promise;
        std::future<std::pair<bool, Json>> future = promise.get_future();
        std::thread::id thread;
    };
    std::map<std::string, Answer> answers;
    auto call = [&](std::string id, std::string name, std::string quick, bool wait = false) {
        auto& answer = answers[name];
        ASSERT_TRUE(dispatcher.dispatch("test_quick_command", Json {{"id", id}, {"name", name}, {"quick", quick}, {"wait", wait}},
            [&answer](bool ok, Json value) {
                answer.thread = std::this_thread::get_id();
                answer.promise.set_value({ok, std::move(value)});
            }));
    };
    auto answered_at_once = [&](std::string const& name) {
        return answers[name].future.wait_for(0s) == std::future_status::ready && answers[name].thread == std::this_thread::get_id();
    };
    auto result = [&](std::string const& name) {
        auto& future = answers[name].future;
        EXPECT_EQ(future.wait_for(20s), std::future_status::ready) << name;
        return future.get();
    };

    // "first" takes the ordinary way and holds the queue of order "x" on a worker.
    call("x", "first", "no", true);
    ASSERT_EQ(gate.wait_for_waiting(1), 1);
    // Order "x" has a call waiting: a later one must not overtake it, quick way or not.
    call("x", "behind", "yes");
    EXPECT_FALSE(answered_at_once("behind"));
    // Another order is free: answered before dispatch returned, on this thread.
    call("y", "other", "yes");
    EXPECT_TRUE(answered_at_once("other"));
    EXPECT_EQ(result("other"), std::make_pair(true, Json("quick other")));
    call("y", "failing", "fail");
    EXPECT_TRUE(answered_at_once("failing"));
    EXPECT_EQ(result("failing"), std::make_pair(false, Json("quick failure failing")));
    // A quick way that would have to wait hands the call to the ordinary way.
    call("y", "declined", "no");
    EXPECT_EQ(result("declined"), std::make_pair(true, Json("ordinary declined")));

    gate.open();
    EXPECT_EQ(result("first"), std::make_pair(true, Json("ordinary first")));
    EXPECT_EQ(result("behind"), std::make_pair(true, Json("ordinary behind")));
    // Once "x" has drained, its calls take the quick way again. Its worker lets go of the queue
    // just after the last answer, so a call right then may still take the ordinary way.
    bool quick_again = false;
    for (int attempt = 0; attempt < 2000 && !quick_again; ++attempt) {
        auto name = "after " + std::to_string(attempt);
        call("x", name, "yes");
        quick_again = answered_at_once(name);
        if (!quick_again) {
            EXPECT_EQ(result(name), std::make_pair(true, Json("ordinary " + name)));
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_TRUE(quick_again);

    std::lock_guard lock(ways_mutex);
    auto position = [&](std::string const& way) { return std::find(ways.begin(), ways.end(), way) - ways.begin(); };
    EXPECT_LT(position("ordinary first"), position("ordinary behind"));
    EXPECT_EQ(std::count_if(ways.begin(), ways.end(), [](auto const& way) { return way.starts_with("quick"); }), 3);
    slow_gate = nullptr;
}

#include "app/close_requests.h"

#include <gtest/gtest.h>
#include <vector>

using namespace vorn;

namespace {

// Close requests with a hand-driven clock: timers run when the test says time has passed.
struct Harness {
    Harness()
        : requests(CloseRequests::Actions {
            .ask_page = [this] { ++questions; },
            .after_answer_time = [this](std::function<void()> callback) { timers.push_back(std::move(callback)); },
            .close = [this] { ++closes; },
        })
    {
    }
    void time_passes()
    {
        auto due = std::move(timers);
        timers.clear();
        for (auto& timer : due)
            timer();
    }

    int questions = 0;
    int closes = 0;
    std::vector<std::function<void()>> timers;
    CloseRequests requests;
};

}

TEST(CloseRequests, APageThatTakesTheQuestionDecides)
{
    Harness harness;
    harness.requests.request();
    EXPECT_EQ(harness.questions, 1);
    harness.requests.heard(1);
    harness.time_passes();
    // The user cancelled in the page: the window stays, and asks again next time.
    EXPECT_EQ(harness.closes, 0);
    harness.requests.request();
    EXPECT_EQ(harness.questions, 2);
    harness.requests.heard(2);
    harness.time_passes();
    EXPECT_EQ(harness.closes, 0);
}

TEST(CloseRequests, APageThatCannotDecideLetsTheWindowClose)
{
    // Nobody listens: the window closes at once.
    Harness no_listener;
    no_listener.requests.request();
    no_listener.requests.heard(0);
    EXPECT_EQ(no_listener.closes, 1);

    // The page does not answer in time (its web process is gone or it hangs).
    Harness silent;
    silent.requests.request();
    EXPECT_EQ(silent.closes, 0);
    silent.time_passes();
    EXPECT_EQ(silent.closes, 1);
    // Closing happens once, whatever else arrives.
    silent.requests.request();
    silent.requests.heard(0);
    silent.time_passes();
    EXPECT_EQ(silent.closes, 1);

    // A repeated request while the first waits: the first timer does not close an answered one.
    Harness repeated;
    repeated.requests.request();
    repeated.requests.request();
    repeated.requests.heard(1);
    repeated.time_passes();
    EXPECT_EQ(repeated.closes, 0);
}

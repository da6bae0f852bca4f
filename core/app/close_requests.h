#pragma once
// The window's close requests (Alt+F4, the task bar, the page's own close button): the window
// stays open and the page is asked with confirm-close; it decides, and ends the program with
// exit_app unless the user cancels. A page that cannot decide (it has no listener for the
// question, its web process is gone, or it does not take the question within
// close_answer_time) must not keep the window open for ever: the window then closes as
// File > Exit does. The bridge script reports that the question arrived, with the number of
// listeners it went to (the framework operation plugin:window|internal_close_heard).
//
// Used on the main thread only.

#include <chrono>
#include <cstdint>
#include <functional>

namespace vorn {

constexpr std::chrono::milliseconds close_answer_time {5000};

class CloseRequests {
public:
    struct Actions {
        // Emits confirm-close to the page.
        std::function<void()> ask_page;
        // Runs the callback once close_answer_time has passed, on the same thread.
        std::function<void(std::function<void()>)> after_answer_time;
        // Ends the program as File > Exit does (exit_app).
        std::function<void()> close;
    };

    explicit CloseRequests(Actions actions)
        : m_actions(std::move(actions)) {}

    void request();
    // The bridge delivered confirm-close to listeners handlers (0: nobody asks the user).
    void heard(int64_t listeners);

private:
    void close_now();

    Actions m_actions;
    // Counts the requests, so that a late timer of an answered request does nothing.
    uint64_t m_request = 0;
    bool m_waiting = false;
    bool m_closing = false;
};

}

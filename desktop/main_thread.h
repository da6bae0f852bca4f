#pragma once
// GTK may only be touched from the main thread, which runs the window event loop. Everything
// that comes from a worker (replies, events, tray text, exit requests) goes through here.

#include <chrono>
#include <functional>

namespace vorn::desktop {

// Runs job on the main thread during a later turn of its loop. Safe from any thread, including
// the main thread itself (the job then runs after the current event, never inside the call).
void post_to_main(std::function<void()> job);

// Runs job on the main thread once delay has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> job);

}

#include "main_thread.h"

#include "base/log.h"

#include <glib.h>

namespace vorn::desktop {

namespace {

gboolean run_job(gpointer data)
{
    run_guarded("a job on the main thread", *static_cast<std::function<void()>*>(data));
    return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}

void post_to_main(std::function<void()> job)
{
    // Default priority: the job runs ahead of GTK's redraw, which has a lower priority, so a page
    // that paints a lot never holds back answers and events.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), delete_job);
}

void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> job)
{
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_job,
        new std::function<void()>(std::move(job)), delete_job);
}

}

#include "main_thread.h"

#include "base/log.h"

#include <glib.h>

namespace vorn::desktop {

void post_to_main(std::function<void()> job)
{
    auto* heap_job = new std::function<void()>(std::move(job));
    // Default priority: the job runs ahead of GTK's redraw, which has a lower priority, so a page
    // that paints a lot never holds back answers and events.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            run_guarded("a job on the main thread", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        heap_job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}

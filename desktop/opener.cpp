/*
 * Hands a URL to the desktop's default program for it and reports the outcome through done. A
 * refused URL is answered before open_outside returns, a launch later from GIO's callback on the
 * main loop.
 */
#include "opener.h"

#include "app/page_policy.h"
#include "base/log.h"
#include "platform/spawn_support.h"

#include <gio/gio.h>

#include <memory>

namespace vorn::desktop {

void open_outside(std::string const& url, std::function<void(Result<void>)> done)
{
    if (!is_openable_url(url)) {
        if (done)
            done(AppError::message(not_openable_text(url)));
        return;
    }
    // Lives on the heap until the launch ends, when the callback's unique_ptr deletes it. done may
    // be empty, so it is tested before the call.
    auto* pending = new std::function<void(Result<void>)>(std::move(done));
    // The browser gets the user's environment: what this program set for itself stays behind.
    GAppLaunchContext* context = g_app_launch_context_new();
    for (auto const& name : variables_kept_from_children())
        g_app_launch_context_unsetenv(context, name.c_str());
    g_app_info_launch_default_for_uri_async(
        url.c_str(), context, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(Result<void>)>> finish(static_cast<std::function<void(Result<void>)>*>(data));
            GError* error = nullptr;
            Result<void> outcome;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                std::string text = "Failed to open url: " + std::string(error ? error->message : "unknown error");
                log_warn("vorn_lib", text);
                outcome = AppError::message(text);
            }
            if (error)
                g_error_free(error);
            if (*finish)
                (*finish)(std::move(outcome));
        },
        pending);
    // The launch under way holds its own reference to the context.
    g_object_unref(context);
}

}

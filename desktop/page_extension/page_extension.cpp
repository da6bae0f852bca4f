// Runs inside the web process. Gives the page's main world one function,
// `__vornReleaseMemory(thorough)`: the page calls it after it let go of much, and the web process
// then gives the memory back instead of keeping it until JavaScriptCore happens to collect, which
// an idle page may never make it do. The call itself only schedules the work: the release runs
// later on the web process's main loop, when it has nothing else to do, and asks that come while
// one is pending or within `min_gap_us` of the last are folded into one (thorough if any was).
//
// A plain release is a full collection of the JavaScript heap. A thorough one, for what is gone
// for good (disposed terminals), is the release WebKit itself makes when the system runs short of
// memory: it also drops the compiled code of the page's scripts, whose caches keep objects of
// disposed terminals alive, and WebKit's own caches (styles, fonts, glyphs), and gives the free
// pages of WebKit's allocator back. A collection alone leaves some 40 MiB of fifty removed agents
// in the process; the price is that the page's code is compiled again as it next runs (the first
// agent switch after it takes some 50 ms more). Where this WebKit does not export that release, a
// thorough release is a plain one. The C library's heap is trimmed either way.

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <dlfcn.h>
#include <malloc.h>

namespace {

// The least time between two collections, whoever asks and how often.
constexpr gint64 min_gap_us = 10 * G_USEC_PER_SEC;

using CollectFunction = void (*)(JSContextRef);
// WTF::MemoryPressureHandler::singleton() and its releaseMemory(Critical, Synchronous): exported by
// JavaScriptCore's library, not in its public headers. Both arguments are one-byte enumerations.
using PressureHandlerFunction = void* (*)();
using PressureReleaseFunction = void (*)(void* handler, bool critical, bool synchronous);
constexpr char pressure_handler_symbol[] = "_ZN3WTF21MemoryPressureHandler9singletonEv";
constexpr char pressure_release_symbol[] = "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE";

struct Releaser {
    WebKitWebExtension* extension = nullptr;
    // The page whose context the collection runs in (the heap is the whole process's).
    guint64 page_id = 0;
    guint pending = 0;
    // Whether the pending release is thorough.
    bool thorough = false;
    gint64 last_us = 0;
    // A full collection now, if this JavaScriptCore exports it; the public hint otherwise.
    CollectFunction collect = nullptr;
    // WebKit's release under memory pressure, where exported; null otherwise.
    PressureHandlerFunction pressure_handler = nullptr;
    PressureReleaseFunction pressure_release = nullptr;
};

Releaser* releaser = nullptr;

JSGlobalContextRef page_context(guint64 page_id)
{
    WebKitWebPage* page = webkit_web_extension_get_page(releaser->extension, page_id);
    if (!page)
        return nullptr;
    // The JSC GLib context has no way to ask for a collection; the C API's context has. Both calls
    // are deprecated for pages whose frames live in other processes, which ours never has.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    return frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean release_now(gpointer)
{
    bool const thorough = releaser->thorough;
    releaser->pending = 0;
    releaser->thorough = false;
    releaser->last_us = g_get_monotonic_time();
    if (thorough && releaser->pressure_release)
        releaser->pressure_release(releaser->pressure_handler(), true, true);
    else if (JSGlobalContextRef context = page_context(releaser->page_id))
        releaser->collect(context);
    // What was freed in the C library's heap goes back to the system too.
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void ask(gboolean thorough, gpointer page)
{
    releaser->page_id = GPOINTER_TO_SIZE(page);
    releaser->thorough = releaser->thorough || thorough;
    if (releaser->pending)
        return;
    gint64 const wait_us = releaser->last_us == 0 ? 0 : releaser->last_us + min_gap_us - g_get_monotonic_time();
    guint const wait_ms = wait_us > 0 ? static_cast<guint>(wait_us / 1000) : 0;
    releaser->pending = g_timeout_add_full(G_PRIORITY_LOW, wait_ms, release_now, nullptr, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    JSCContext* context = webkit_frame_get_js_context(frame);
    guint64 const page_id = webkit_web_page_get_id(page);
    JSCValue* function = jsc_value_new_function(context, "__vornReleaseMemory", G_CALLBACK(ask),
        GSIZE_TO_POINTER(page_id), nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
    jsc_context_set_value(context, "__vornReleaseMemory", function);
    g_object_unref(function);
    g_object_unref(context);
}

}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    releaser = new Releaser;
    releaser->extension = extension;
    // Not in the public headers, but exported: a full collection now. The public call only makes
    // the next full collection come sooner.
    releaser->collect = reinterpret_cast<CollectFunction>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
    if (!releaser->collect)
        releaser->collect = JSGarbageCollect;
    auto* handler = reinterpret_cast<PressureHandlerFunction>(dlsym(RTLD_DEFAULT, pressure_handler_symbol));
    auto* release = reinterpret_cast<PressureReleaseFunction>(dlsym(RTLD_DEFAULT, pressure_release_symbol));
    if (handler && release) {
        releaser->pressure_handler = handler;
        releaser->pressure_release = release;
    }
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}

// Runs inside the web process. It does two things for the page.
//
// It carries the core's deliveries into the page: the program sends each batch of events and
// replies as a user message ("vorn-deliver", the batch's JSON text and the output texts beside it),
// and this calls the bridge's delivery function with them. A message is plain data copied between
// the processes, so the program's main thread only hands it over; running a script with the same
// arguments would have it convert every text into a script value and serialize it first, some
// milliseconds of its main thread for each large piece of terminal output. The extension tells
// the program that it is there ("vorn-page-extension") once its page exists; until then the
// program delivers by running the function itself.
//
// And it gives the page's main world one function,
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

#include "page_messages.h"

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

// The page's main frame. Deprecated for pages whose frames live in other processes, which ours
// never has.
WebKitFrame* main_frame(WebKitWebPage* page)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

JSGlobalContextRef page_context(guint64 page_id)
{
    WebKitWebPage* page = webkit_web_extension_get_page(releaser->extension, page_id);
    WebKitFrame* frame = page ? main_frame(page) : nullptr;
    if (!frame)
        return nullptr;
    // The JSC GLib context has no way to ask for a collection; the C API's context has (deprecated
    // as the frame is).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return webkit_frame_get_javascript_global_context(frame);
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

// Calls window.__VORN__.__deliver(batch, texts) in the page's main world; a document without the
// bridge (one being replaced) takes nothing.
void deliver(WebKitWebPage* page, GVariant* parameters)
{
    WebKitFrame* frame = main_frame(page);
    if (!frame)
        return;
    JSCContext* context = webkit_frame_get_js_context(frame);
    JSCValue* api = jsc_context_get_value(context, "__VORN__");
    JSCValue* function = jsc_value_is_object(api) ? jsc_value_object_get_property(api, "__deliver") : nullptr;
    if (function && jsc_value_is_function(function)) {
        char const* batch = nullptr;
        GVariant* texts = nullptr;
        g_variant_get(parameters, "(&s@as)", &batch, &texts);
        gsize const count = g_variant_n_children(texts);
        GPtrArray* values = g_ptr_array_new_full(static_cast<guint>(count), g_object_unref);
        for (gsize index = 0; index < count; ++index) {
            char const* text = nullptr;
            g_variant_get_child(texts, index, "&s", &text);
            g_ptr_array_add(values, jsc_value_new_string(context, text));
        }
        JSCValue* list = jsc_value_new_array_from_garray(context, values);
        JSCValue* items = jsc_value_new_string(context, batch);
        JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, items, JSC_TYPE_VALUE, list, G_TYPE_NONE);
        if (JSCException* exception = jsc_context_get_exception(context)) {
            g_warning("vorn: a delivery to the page failed: %s", jsc_exception_get_message(exception));
            jsc_context_clear_exception(context);
        }
        g_clear_object(&result);
        g_object_unref(items);
        g_object_unref(list);
        g_ptr_array_unref(values);
        g_variant_unref(texts);
    }
    g_clear_object(&function);
    g_object_unref(api);
    g_object_unref(context);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), vorn::page_messages::deliver) != 0)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(vorn::page_messages::deliver_type)))
        deliver(page, parameters);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
    // From now on the program may deliver by message.
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(vorn::page_messages::ready, nullptr), nullptr, nullptr, nullptr);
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
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

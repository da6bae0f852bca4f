#include "page_view.h"

#include "app/page_bridge.h"
#include "base/app_version.h"
#include "base/log.h"
#include "embedded_files.h"
#include "opener.h"
#include "page_extension/page_messages.h"
#include "page_extension_folder.h"
#include "platform/gpu_renderer.h"

#include <cstdio>

namespace vorn::desktop {

namespace {

// A crash of the web process leaves an empty window; reloading the page brings it back, because
// the core keeps all the state. A page that keeps crashing is left alone after this many tries.
constexpr int max_crash_reloads = 3;
// `make dev` starts the development server and the program together; the program waits for the
// server for up to a minute instead of showing an error page.
constexpr int max_dev_server_retries = 120;
constexpr guint dev_server_retry_ms = 500;

void finish_with_bytes(WebKitURISchemeRequest* request, guint status, std::string_view path, std::string bytes)
{
    auto type = content_type_for_path(path);
    std::string mime(type.mime);
    std::string content_type = type.text ? mime + "; charset=utf-8" : mime;
    auto* heap = new std::string(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, heap);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // Setting headers replaces all of them, so the content type goes in again; without it
    // fetch() would see none.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

// A string value that takes the text over instead of copying it. The outbox's texts are valid
// UTF-8 without NUL characters, so they are not checked again.
GVariant* owned_string(std::string text)
{
    auto* heap = new std::string(std::move(text));
    return g_variant_new_from_data(
        G_VARIANT_TYPE_STRING, heap->c_str(), heap->size() + 1, TRUE,
        [](gpointer text) { delete static_cast<std::string*>(text); }, heap);
}

}

PageView::PageView(Options options, Handlers handlers)
    : m_options(std::move(options))
    , m_handlers(std::move(handlers))
{
    create_context();
    create_view();
}

PageView::~PageView()
{
    if (m_context)
        g_object_unref(m_context);
}

void PageView::create_context()
{
    auto data = m_options.data_folder / "webview";
    auto cache = std::filesystem::path(g_get_user_cache_dir()) / "vorn" / "webview";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    m_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // One local document: the smallest caches are enough and keep the web process small.
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // The extension lets the page give back the memory it no longer uses; without it the page
    // works all the same.
    if (auto extensions = page_extension_folder())
        webkit_web_context_set_web_extensions_directory(m_context, extensions->c_str());
    else
        log_info("vorn_lib", "page: no web process extension beside the program");

    std::string scheme(embedded_page_scheme);
    webkit_web_context_register_uri_scheme(m_context, scheme.c_str(), serve_page_file, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    // Secure: the page gets a secure context (clipboard, crypto.randomUUID). CORS-enabled: module
    // scripts and fetch() work against the scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

void PageView::create_view()
{
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto script_text = with_bridge_key(embedded_resource("/bridge/bridge.js"), m_options.bridge_key);
    // URL patterns match the host but not the port; the message handler checks the whole origin.
    char const* pattern = m_options.source == PageSource::Embedded ? "vorn://localhost/*" : "http://127.0.0.1/*";
    char const* allowed[] = {pattern, nullptr};
    WebKitUserScript* script = webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Without a GPU WebKit would composite through software OpenGL: slower to start and much
    // larger than drawing the page without compositing. With one, WebKit decides. The page is told
    // (its root element is marked) so that it keeps nothing moving for ever: drawn without
    // compositing, every frame of an animation is painted in software.
    bool const gpu = has_gpu_render_node();
    if (!gpu) {
        WebKitUserScript* mark = webkit_user_script_new("document.documentElement.dataset.drawing = 'software';",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allowed, nullptr);
        webkit_user_content_manager_add_script(content, mark);
        webkit_user_script_unref(mark);
    }
    g_signal_connect(content, "script-message-received::vorn", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "vorn");

    auto policy = content_security_policy(m_options.source);
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager", content,
        "is-controlled-by-automation", m_options.automation ? TRUE : FALSE, "default-content-security-policy",
        policy.c_str(), nullptr));
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    bool dev = m_options.source == PageSource::DevServer;
    webkit_settings_set_enable_developer_extras(settings, dev);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, dev);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (!gpu)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(m_view, "user-message-received", G_CALLBACK(on_user_message), this);
    g_signal_connect(m_view, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
        auto* page = static_cast<PageView*>(self);
        char const* title = webkit_web_view_get_title(view);
        if (page->m_handlers.title_changed)
            run_guarded("a title change", [&] { page->m_handlers.title_changed(title ? title : ""); });
    }),
        this);
    g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
        auto* page = static_cast<PageView*>(self);
        if (page->m_options.automation && page->m_handlers.closed)
            run_guarded("closing the view", page->m_handlers.closed);
    }),
        this);
}

void PageView::load() { webkit_web_view_load_uri(m_view, page_start_url(m_options.source).c_str()); }

void PageView::deliver(PageBatch batch)
{
    if (m_extension_ready) {
        // As plain data: the extension in the web process calls the delivery function.
        GVariantBuilder texts;
        g_variant_builder_init(&texts, G_VARIANT_TYPE_STRING_ARRAY);
        for (auto& text : batch.texts)
            g_variant_builder_add_value(&texts, owned_string(std::move(text)));
        GVariant* parameters = g_variant_new("(@s@as)", owned_string(std::move(batch.items)), g_variant_builder_end(&texts));
        webkit_web_view_send_message_to_page(m_view, webkit_user_message_new(page_messages::deliver, parameters), nullptr, nullptr, nullptr);
        return;
    }
    // The same function body every time; the guard keeps a document without the bridge (a page
    // being replaced) quiet.
    static constexpr char body[] = "if (window.__VORN__) window.__VORN__.__deliver(batch, texts);";
    // The texts, in order, as a dictionary (the one kind of collection the call takes) with the
    // keys "0", "1", ...
    GVariantBuilder texts;
    g_variant_builder_init(&texts, G_VARIANT_TYPE_VARDICT);
    for (size_t index = 0; index < batch.texts.size(); ++index)
        g_variant_builder_add(&texts, "{sv}", std::to_string(index).c_str(), owned_string(std::move(batch.texts[index])));
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "batch", owned_string(std::move(batch.items)));
    g_variant_builder_add(&arguments, "{sv}", "texts", g_variant_builder_end(&texts));
    // WebKit only borrows the arguments: a floating value handed over would never be freed, and
    // with it every delivered batch.
    GVariant* value = g_variant_ref_sink(g_variant_builder_end(&arguments));
    webkit_web_view_call_async_javascript_function(m_view, body, -1, value, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(value);
}

gboolean PageView::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self)
{
    if (g_strcmp0(webkit_user_message_get_name(message), page_messages::ready) != 0)
        return FALSE;
    static_cast<PageView*>(self)->m_extension_ready = true;
    return TRUE;
}

void PageView::serve_page_file(WebKitURISchemeRequest* request, gpointer)
{
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    char const* raw_path = webkit_uri_scheme_request_get_path(request);
    std::string path = raw_path && *raw_path ? raw_path : "/";
    if (path == "/")
        path = "/index.html";
    EmbeddedFile const* file = is_page_url(uri, PageSource::Embedded) ? find_embedded_file(embedded_page_files(), path) : nullptr;
    if (!file) {
        finish_with_bytes(request, 404, ".txt", "Not found: " + path);
        return;
    }
    auto contents = embedded_file_contents(*file);
    if (!contents) {
        log_error("vorn_lib", contents.error().shown());
        finish_with_bytes(request, 500, ".txt", contents.error().shown());
        return;
    }
    finish_with_bytes(request, 200, path, std::move(*contents));
}

void PageView::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto* page = static_cast<PageView*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value))
        return;
    char* text = jsc_value_to_string(value);
    char const* uri = webkit_web_view_get_uri(page->m_view);
    if (page->m_handlers.message)
        run_guarded("a page call", [&] { page->m_handlers.message(text ? text : "", uri ? uri : ""); });
    g_free(text);
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* page = static_cast<PageView*>(self);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";
    auto verdict = decide_navigation(url, page->m_options.source);
    // The page never gets a second window: a new-window request for the page itself is dropped.
    if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::OpenOutside)
        open_outside(url, nullptr);
    else if (verdict == NavigationVerdict::Refuse)
        log_warn("vorn_lib", "refused navigation to " + url);
    return TRUE;
}

void PageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    auto* page = static_cast<PageView*>(self);
    if (event == WEBKIT_LOAD_COMMITTED && page->m_handlers.document_changed)
        run_guarded("a new document", page->m_handlers.document_changed);
}

gboolean PageView::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self)
{
    auto* page = static_cast<PageView*>(self);
    log_warn("vorn_lib", std::string("the page did not load from ") + (uri ? uri : "") + ": " + (error ? error->message : ""));
    bool cancelled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    if (page->m_options.source != PageSource::DevServer || cancelled || page->m_dev_server_retries >= max_dev_server_retries)
        return FALSE;
    ++page->m_dev_server_retries;
    g_timeout_add(
        dev_server_retry_ms, [](gpointer self) -> gboolean {
            static_cast<PageView*>(self)->load();
            return G_SOURCE_REMOVE;
        },
        page);
    return TRUE;
}

gboolean PageView::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer self)
{
    auto* page = static_cast<PageView*>(self);
    if (page->m_options.source == PageSource::DevServer)
        return FALSE; // Development keeps "Inspect Element".
    // Text fields keep their cut, copy and paste menu; elsewhere the native menu would only offer
    // navigation (back, reload) that the page has no use for.
    return webkit_hit_test_result_context_is_editable(hit) || webkit_hit_test_result_context_is_selection(hit) ? FALSE : TRUE;
}

void PageView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self)
{
    auto* page = static_cast<PageView*>(self);
    // A new web process loads the extension again and says so.
    page->m_extension_ready = false;
    log_error("vorn_lib", "the page's web process ended (reason " + std::to_string(static_cast<int>(reason)) + ")");
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || page->m_crash_reloads >= max_crash_reloads)
        return;
    ++page->m_crash_reloads;
    webkit_web_view_reload(view);
}

void PageView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self)
{
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Vorn");
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(app_version(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* PageView::on_automation_create_view(WebKitAutomationSession*, gpointer self)
{
    // The driver takes the main window's view, which already shows the page.
    return static_cast<PageView*>(self)->m_view;
}

}

#pragma once
// The web view that shows the page: its web context (the vorn:// scheme that serves the embedded
// files, private website data folders, WebDriver automation behind --automation), the bridge
// script, the content security policy and the navigation rules.

#include "app/page_outbox.h"
#include "app/page_policy.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vorn::desktop {

class PageView {
public:
    struct Options {
        PageSource source = PageSource::Embedded;
        bool automation = false;
        // WebKit's local storage and caches go below this folder.
        std::filesystem::path data_folder;
        // The key the bridge script sends with every call (new at every start).
        std::string bridge_key;
    };
    struct Handlers {
        // A call the page posted, with the address of the document that posted it.
        std::function<void(std::string_view text, std::string_view document_url)> message;
        // A new document replaced the old one (a load was committed).
        std::function<void()> document_changed;
        // The view was closed from outside (the WebDriver session ended).
        std::function<void()> closed;
        // The document's title changed (empty when the document has none).
        std::function<void(std::string const& title)> title_changed;
    };

    PageView(Options options, Handlers handlers);
    ~PageView();
    PageView(PageView const&) = delete;
    PageView& operator=(PageView const&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_view); }
    void load();
    // Hands a batch of the outbox (the JSON text of an array, and the output texts beside it) to
    // the bridge's one delivery function. The batch travels as data: no script is compiled for it.
    // Once the web process extension is there it travels as a message that the extension hands to
    // the function, which spares this thread turning the texts into script values.
    void deliver(PageBatch batch);

private:
    static void serve_page_file(WebKitURISchemeRequest* request, gpointer self);
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

    void create_context();
    void create_view();

    Options m_options;
    Handlers m_handlers;
    WebKitWebContext* m_context = nullptr;
    WebKitWebView* m_view = nullptr;
    int m_crash_reloads = 0;
    // The web process extension said it takes deliveries by message.
    bool m_extension_ready = false;
    int m_dev_server_retries = 0;
};

}

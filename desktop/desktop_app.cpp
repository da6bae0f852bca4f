#include "desktop_app.h"

#include "app/dispatcher.h"
#include "app/instance_lock.h"
#include "app/page_bridge.h"
#include "app/page_outbox.h"
#include "app/startup.h"
#include "base/log.h"
#include "base/uuid.h"
#include "base/worker_pool.h"
#include "commands/commands.h"
#include "desktop_host.h"
#include "file_drop_watcher.h"
#include "flows/merge_stash_settle.h"
#include "framework_operations.h"
#include "lifecycle/spawn_requests.h"
#include "main_thread.h"
#include "main_window.h"
#include "page_view.h"
#include "tray.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace vorn::desktop {

namespace {

constexpr char const* application_id = "dev.vorn.desktop";

// Everything that lives as long as the process. It is never destroyed: every way out ends the
// process, and tearing down would wait for commands that are still running.
class DesktopApp {
public:
    DesktopApp(LaunchOptions options, std::vector<std::string> arguments, std::unique_ptr<AppState> state)
        : m_options(options)
        , m_source(options.dev ? PageSource::DevServer : PageSource::Embedded)
        , m_arguments(std::move(arguments))
        , m_state(std::move(state))
        , m_outbox([this] { post_to_main([this] { flush_outbox(); }); })
        , m_host(m_outbox)
        , m_dispatcher(*m_state, m_host, m_pool, command_table())
        , m_close_requests(CloseRequests::Actions {
              .ask_page = [this] { m_host.emit("confirm-close", nullptr); },
              .after_answer_time = [](std::function<void()> check) { post_to_main_after(close_answer_time, std::move(check)); },
              // As File > Exit: shells and runs are stopped, then the program ends.
              .close = [this] { m_dispatcher.dispatch("exit_app", Json::object(), [](bool, Json) {}); },
          })
    {
    }

    int run();

private:
    static void on_activate(GtkApplication* application, gpointer self);
    void start_page();
    void build(GtkApplication* application);
    void flush_outbox();
    bool register_application();

    LaunchOptions m_options;
    PageSource m_source;
    std::vector<std::string> m_arguments;
    std::unique_ptr<AppState> m_state;
    WorkerPool m_pool;
    PageOutbox m_outbox;
    DesktopHost m_host;
    Dispatcher m_dispatcher;
    CloseRequests m_close_requests;
    GtkApplication* m_application = nullptr;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<PageView> m_view;
    std::unique_ptr<FileDropWatcher> m_file_drops;
    std::unique_ptr<GtkFrameworkOperations> m_operations;
    std::unique_ptr<PageBridge> m_bridge;
    std::unique_ptr<Tray> m_tray;
    uint64_t m_document = 0;
    // Only the page's top frame gets it, through the bridge script; calls without it are dropped.
    std::string const m_bridge_key = new_uuid_v4();
    std::optional<InstanceLock> m_instance_lock;
};

int DesktopApp::run()
{
    g_set_prgname("vorn");
    g_set_application_name("Vorn");
    m_application = gtk_application_new(application_id, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(m_application, "activate", G_CALLBACK(on_activate), this);
    m_host.set_exit_handler([this](int) {
        // No chained agent may start while the program goes down, and a downloaded update that
        // was not installed leaves nothing behind.
        stop_spawn_requests(*m_state);
        m_state->updater.release();
        g_application_quit(G_APPLICATION(m_application));
    });
    // The data folder's lock comes first: the program that holds it starts WebKit's processes and
    // the page's load at once, so they start while it registers on the session bus. A start that
    // finds the lock held starts nothing of WebKit: it only hands over to the running program.
    auto lock = acquire_instance_lock(m_state->session_manager.data_dir());
    if (!lock) {
        std::fprintf(stderr, "Failed to start the application: %s\n", lock.error().shown().c_str());
        return fatal_startup_status;
    }
    if (*lock) {
        m_instance_lock.emplace(std::move(**lock));
        // Counted before anything that may fail: a version that fails before its window appears
        // is rolled back as well.
        guard_this_launch();
        if (!gtk_init_check(nullptr, nullptr)) {
            std::fprintf(stderr, "Failed to start the application: cannot open the display\n");
            return fatal_startup_status;
        }
        if (!run_guarded("starting the page", [&] { start_page(); }))
            return fatal_startup_status;
    }
    if (!register_application())
        return fatal_startup_status;
    // A remote start hands over to the primary program. A primary one needs the lock (a program
    // that started without the bus is not on it).
    if (!g_application_get_is_remote(G_APPLICATION(m_application)) && !m_instance_lock) {
        std::fprintf(stderr, "%s\n", std::string(already_running_text).c_str());
        return 0;
    }
    // GApplication would read the command line itself and refuse unknown options and file names;
    // it gets the program name only, the switches are ours.
    char* program[] = {m_arguments.front().data(), nullptr};
    int status = g_application_run(G_APPLICATION(m_application), 1, program);
    return m_host.exit_status().value_or(status);
}

bool DesktopApp::register_application()
{
    GError* error = nullptr;
    if (g_application_register(G_APPLICATION(m_application), nullptr, &error))
        return true;
    // Without a session bus there is nothing to be unique on; the program still starts.
    log_warn("vorn_lib", std::string("no single-instance guard: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    g_application_set_flags(G_APPLICATION(m_application), G_APPLICATION_NON_UNIQUE);
    if (g_application_register(G_APPLICATION(m_application), nullptr, &error))
        return true;
    std::fprintf(stderr, "Failed to start the application: %s\n", error ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
}

void DesktopApp::on_activate(GtkApplication* application, gpointer self)
{
    auto* app = static_cast<DesktopApp*>(self);
    // A second start of the program activates this one: it shows the window it already has.
    if (app->m_window) {
        app->m_window->present();
        return;
    }
    if (!run_guarded("building the window", [&] { app->build(application); }))
        app->m_host.request_exit(1);
}

void DesktopApp::start_page()
{
    m_view = std::make_unique<PageView>(
        PageView::Options {.source = m_source,
            .automation = m_options.automation,
            .data_folder = m_state->session_manager.data_dir(),
            .bridge_key = m_bridge_key},
        PageView::Handlers {
            .message =
                [this](std::string_view text, std::string_view url) {
                    if (m_bridge)
                        m_bridge->handle_message(text, url);
                },
            .document_changed =
                [this] {
                    m_outbox.set_document(++m_document);
                    // Output sent to the old document will never be acknowledged.
                    m_host.output_gate().forgive();
                },
            // Ending the WebDriver session closes the view; the program ends with it.
            .closed = [this] { m_host.request_exit(0); },
            // The page names the window ("Vorn — 2 agents"); a document without a title leaves "Vorn".
            .title_changed =
                [this](std::string const& title) {
                    if (m_window)
                        m_window->set_title(title.empty() ? "Vorn" : title);
                },
        });
    m_view->load();
}

void DesktopApp::build(GtkApplication* application)
{
    m_window = std::make_unique<MainWindow>(application,
        MainWindow::Handlers {
            .close_requested = [this] { m_close_requests.request(); },
            .resized =
                [this](WindowSize size) {
                    m_host.emit("window-resized", Json {{"width", size.width}, {"height", size.height}, {"maximized", size.maximized}});
                },
        });

    m_window->set_content(m_view->widget());
    // The page's File objects carry no path; the paths of dropped files reach it as an event.
    m_file_drops = std::make_unique<FileDropWatcher>(m_view->widget(), [this](FileDrop const& drop) {
        m_host.emit("file-drop", Json {{"paths", drop.paths}, {"x", drop.x}, {"y", drop.y}});
    });

    auto icon_file = tray_icon_file();
    m_operations = std::make_unique<GtkFrameworkOperations>(GtkFrameworkOperations::Context {
        .window = *m_window,
        .host = m_host,
        .pool = m_pool,
        .application_id = application_id,
        .arguments = m_arguments,
        .notification_icon = icon_file ? icon_file->string() : std::string(),
        .close_requests = m_close_requests,
    });
    m_bridge = std::make_unique<PageBridge>(m_source, m_bridge_key, m_dispatcher, *m_operations, m_outbox);

    m_window->show();

    m_tray = std::make_unique<Tray>(icon_file,
        Tray::Handlers {
            .show = [this] { m_window->present(); },
            // Quit ends the program at once: no confirm-close, nothing is stopped first.
            .quit = [this] { m_host.request_exit(0); },
        });
    m_host.set_tray_text_handler([this](std::string const& text) { m_tray->set_text(text); });

    setup_core_tasks(*m_state, m_host, m_pool);
    start_merge_stash_recovery(*m_state, m_host, m_pool);
}

void DesktopApp::flush_outbox()
{
    auto batch = m_outbox.take_batch();
    if (!batch.empty() && m_view)
        m_view->deliver(std::move(batch));
}

}

int run(LaunchOptions options, std::vector<std::string> arguments)
{
    // The data folder comes first, before anything needs a display.
    auto state = create_app_state();
    if (!state) {
        std::fprintf(stderr, "%s\n", session_manager_failure_text(state.error()).c_str());
        return fatal_startup_status;
    }
    if (arguments.empty())
        arguments.emplace_back("vorn");
    auto* app = new DesktopApp(options, std::move(arguments), std::move(*state));
    return app->run();
}

}

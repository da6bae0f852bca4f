#pragma once
// The framework operations the page may call ("plugin:window|minimize", "plugin:dialog|open",
// ...), run on GTK. The page bridge has found the name in the table of granted operations
// (app/framework_grants.h), which says what to do for it; operations that the Linux build has no
// use for answer null.

#include "app/close_requests.h"
#include "app/page_bridge.h"

#include <string>
#include <vector>

namespace vorn {
class Host;
class WorkerPool;
}

namespace vorn::desktop {

class MainWindow;

class GtkFrameworkOperations final : public FrameworkOperations {
public:
    struct Context {
        MainWindow& window;
        Host& host;
        WorkerPool& pool;
        std::string application_id;
        // The program's own command line, for restart.
        std::vector<std::string> arguments;
        // The tray's icon file, also shown with notifications.
        std::string notification_icon;
        // The window's close requests: plugin:window|close asks through them, and the bridge
        // reports with plugin:window|internal_close_heard that the page got the question.
        CloseRequests& close_requests;
    };

    explicit GtkFrameworkOperations(Context context)
        : m_context(std::move(context)) {}

    void run(GrantedOperation const& operation, Json const& args, Dispatcher::Reply reply) override;

private:
    void control_window(FrameworkAction action, Json const& args);
    Json query_window(FrameworkAction action) const;
    void open_dialog(Json const& args, Dispatcher::Reply reply);
    void notify(Json const& args, Dispatcher::Reply reply);
    void open_url(Json const& args, Dispatcher::Reply reply);
    static void read_clipboard_text(Dispatcher::Reply reply);
    static void read_clipboard_image(Dispatcher::Reply reply);
    void restart(Dispatcher::Reply const& reply);

    Context m_context;
};

}

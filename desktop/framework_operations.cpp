/*
 * Carries out one granted page call and answers it through the reply that came with it. run picks
 * the case by the operation's action: window control and queries are answered before it returns,
 * while dialogs, clipboard reads, notifications and links pass the reply on, so the answer can
 * come after run has returned. Notifications leave the main thread and therefore take copies of
 * what they need. The window, host, pool and close requests are held by reference in m_context and
 * must outlive this object.
 */
#include "framework_operations.h"

#include "app/framework_grants.h"
#include "app/page_policy.h"
#include "base/app_error.h"
#include "base/app_version.h"
#include "base/host.h"
#include "base/log.h"
#include "base/worker_pool.h"
#include "main_thread.h"
#include "main_window.h"
#include "opener.h"
#include "updater/restart.h"

#include <libnotify/notify.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <climits>
#include <linux/close_range.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace vorn::desktop {

namespace {

Json size_json(int width, int height) { return Json {{"width", width}, {"height", height}}; }

std::string framework_version()
{
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version())
        + "." + std::to_string(webkit_get_micro_version());
}

// libnotify keeps global state; its calls are made one at a time, on workers, because each one is
// a blocking D-Bus round trip that may take long when no notification service answers.
std::mutex notify_mutex;

}

// The cases that pass the reply on move it, so each one returns right after: touching reply again
// would use an emptied function or answer the same call twice.
void GtkFrameworkOperations::run(GrantedOperation const& operation, Json const& args, Dispatcher::Reply reply)
{
    switch (operation.action) {
    case FrameworkAction::StartDragging:
    case FrameworkAction::ToggleMaximize:
    case FrameworkAction::Minimize:
    case FrameworkAction::RequestClose:
    case FrameworkAction::CloseHeard:
        // These actions have no result of their own. The page gets null once the request is made,
        // when the window manager may not have carried it out yet.
        control_window(operation.action, args);
        reply(true, nullptr);
        return;
    case FrameworkAction::IsMaximized:
    case FrameworkAction::IsMinimized:
    case FrameworkAction::IsFullscreen:
    case FrameworkAction::IsFocused:
    case FrameworkAction::IsVisible:
    case FrameworkAction::WindowSize:
    case FrameworkAction::ScaleFactor:
    case FrameworkAction::WindowTitle:
        reply(true, query_window(operation.action));
        return;
    case FrameworkAction::AppVersion:
        reply(true, app_version());
        return;
    case FrameworkAction::AppName:
        reply(true, "Vorn");
        return;
    case FrameworkAction::AppIdentifier:
        reply(true, m_context.application_id);
        return;
    case FrameworkAction::FrameworkVersion:
        reply(true, framework_version());
        return;
    case FrameworkAction::OpenDialog:
        open_dialog(args, std::move(reply));
        return;
    case FrameworkAction::Notify:
        notify(args, std::move(reply));
        return;
    case FrameworkAction::OpenUrl:
        open_url(args, std::move(reply));
        return;
    case FrameworkAction::ReadClipboardText:
        read_clipboard_text(std::move(reply));
        return;
    case FrameworkAction::ReadClipboardImage:
        read_clipboard_image(std::move(reply));
        return;
    case FrameworkAction::Exit:
        // A call from which no `code` can be read asks for exit status 0.
        m_context.host.request_exit(static_cast<int>(json_int(args, "code").value_or(0)));
        reply(true, nullptr);
        return;
    case FrameworkAction::Restart:
        restart(reply);
        return;
    case FrameworkAction::AnswerTrue:
        // The fixed answers look at neither the window nor the arguments: the action in the
        // granted operation alone decides which one the page gets.
        reply(true, true);
        return;
    case FrameworkAction::AnswerFalse:
        reply(true, false);
        return;
    case FrameworkAction::AnswerGranted:
        reply(true, "granted");
        return;
    case FrameworkAction::Nothing:
        reply(true, nullptr);
        return;
    }
    // Not reached: every action has its case above, and every call is answered.
    reply(true, nullptr);
}

// Handles the five actions that run sends here. Another action would fall to the default and do
// nothing, so a new window action needs a case in both switches.
void GtkFrameworkOperations::control_window(FrameworkAction action, Json const& args)
{
    auto& window = m_context.window;
    switch (action) {
    case FrameworkAction::StartDragging:
        window.start_move_drag();
        break;
    case FrameworkAction::ToggleMaximize:
        window.toggle_maximize();
        break;
    case FrameworkAction::Minimize:
        window.minimize();
        break;
    case FrameworkAction::RequestClose:
        m_context.close_requests.request();
        break;
    case FrameworkAction::CloseHeard:
        // A report without `listeners` counts as 0 listeners.
        m_context.close_requests.heard(json_int(args, "listeners").value_or(0));
        break;
    default:
        break;
    }
}

// Minimized and fullscreen come from the state kept from the last window-state event; the other
// answers ask GTK directly. A query right after minimize can therefore still answer false until
// that event has arrived.
Json GtkFrameworkOperations::query_window(FrameworkAction action) const
{
    auto& window = m_context.window;
    switch (action) {
    case FrameworkAction::IsMaximized:
        return window.is_maximized();
    case FrameworkAction::IsMinimized:
        return window.is_minimized();
    case FrameworkAction::IsFullscreen:
        return window.is_fullscreen();
    case FrameworkAction::IsFocused:
        // gboolean is an int: without the cast the page would get 1 or 0 instead of true or false.
        return static_cast<bool>(gtk_window_is_active(window.window()));
    case FrameworkAction::IsVisible:
        return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window.window())));
    case FrameworkAction::WindowSize: {
        auto size = window.size();
        // The size is in GTK's application pixels. At a scale factor of 2, 1200 x 800 here covers
        // 2400 x 1600 device pixels.
        return size_json(size.width, size.height);
    }
    case FrameworkAction::ScaleFactor:
        return gtk_widget_get_scale_factor(GTK_WIDGET(window.window()));
    case FrameworkAction::WindowTitle:
        return gtk_window_get_title(window.window());
    default:
        return nullptr;
    }
}

// The clipboard's owner may be slow or gone: both reads ask GTK for the data and answer from its
// callback, which always comes (with nothing when the owner does not answer), so the main loop
// never waits for another program.
void GtkFrameworkOperations::read_clipboard_text(Dispatcher::Reply reply)
{
    // GTK carries just a plain pointer to the callback, so the reply moves to the heap. The
    // callback's unique_ptr takes it over and frees it when the callback ends.
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, gchar const* text, gpointer data) {
            std::unique_ptr<Dispatcher::Reply> reply(static_cast<Dispatcher::Reply*>(data));
            // Null text means there was nothing to read and becomes a JSON null, while an empty
            // text stays an empty string, so the page can tell the two apart.
            run_guarded("the clipboard's text", [&] { (*reply)(true, text ? Json(text) : Json(nullptr)); });
        },
        new Dispatcher::Reply(std::move(reply)));
}

// Answers the image as a base64 PNG, or null when the clipboard holds none.
void GtkFrameworkOperations::read_clipboard_image(Dispatcher::Reply reply)
{
    gtk_clipboard_request_image(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, GdkPixbuf* image, gpointer data) {
            std::unique_ptr<Dispatcher::Reply> reply(static_cast<Dispatcher::Reply*>(data));
            run_guarded("the clipboard's image", [&] {
                if (!image) {
                    (*reply)(true, nullptr);
                    return;
                }
                gchar* png = nullptr;
                gsize size = 0;
                GError* error = nullptr;
                // On failure there is no PNG buffer to free, only the error, whose message is
                // copied before g_clear_error releases it.
                if (!gdk_pixbuf_save_to_buffer(image, &png, &size, "png", &error, nullptr)) {
                    std::string failure = error ? error->message : "unknown error";
                    g_clear_error(&error);
                    (*reply)(false, "Failed to read clipboard image: " + failure);
                    return;
                }
                // PNG data contains zero bytes, so its length is passed along. Base64 makes 4
                // characters of every 3 bytes and pads the rest: 10 bytes become 16 characters.
                // Both buffers are GLib's and are freed with g_free once their content has been
                // used; the image stays GTK's.
                gchar* encoded = g_base64_encode(reinterpret_cast<guchar const*>(png), size);
                g_free(png);
                std::string text(encoded);
                g_free(encoded);
                (*reply)(true, std::move(text));
            });
        },
        new Dispatcher::Reply(std::move(reply)));
}

// Shows the dialog and returns at once. The response handler later answers with null, one path, or
// a list of paths.
void GtkFrameworkOperations::open_dialog(Json const& args, Dispatcher::Reply reply)
{
    bool directory = json_bool(args, "directory").value_or(false);
    bool multiple = json_bool(args, "multiple").value_or(false);
    auto title = json_string(args, "title").value_or(directory ? "Select Folder" : "Open File");
    // The reference created here is ours: the parent window does not own the chooser. It is
    // released in the response handler, so the dialog outlives this method.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), m_context.window.window(),
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    if (auto folder = json_string(args, "defaultPath"))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder->c_str());

    // What the response handler needs after open_dialog has returned. The signal connection owns
    // it and deletes it through the destroy notify when the connection ends.
    struct Pending {
        Dispatcher::Reply reply;
        bool multiple;
    };
    // Shown without a nested main loop: the answer comes with the "response" signal, and the page
    // keeps working while the dialog is open.
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            run_guarded("the file dialog's answer", [&] {
                Json chosen = nullptr;
                // Cancelling or closing the dialog gives another response and leaves the answer
                // null.
                if (response == GTK_RESPONSE_ACCEPT) {
                    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                    Json list = Json::array();
                    for (GSList* item = files; item; item = item->next)
                        list.push_back(static_cast<char const*>(item->data));
                    g_slist_free_full(files, g_free);
                    // The form follows the request, not the number of files: one chosen file /a
                    // answers ["/a"] with `multiple` and "/a" without it.
                    if (pending->multiple)
                        chosen = std::move(list);
                    else if (!list.empty())
                        chosen = list.front();
                }
                pending->reply(true, std::move(chosen));
            });
            // Gives up the reference from open_dialog. The dialog's end also ends the connection
            // and deletes pending, so neither may be used after this.
            g_object_unref(dialog);
        }),
        new Pending {std::move(reply), multiple}, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Reads the arguments here, since the job may run after args is gone, and answers from the worker
// that shows the notification.
void GtkFrameworkOperations::notify(Json const& args, Dispatcher::Reply reply)
{
    auto title = json_string(args, "title").value_or("Vorn");
    auto body = json_string(args, "body").value_or("");
    // The other copy moves into the job and is out of reach if the pool refuses it. Just one of
    // the two is called: this one when the job was not accepted, the job's own otherwise.
    auto refuse = reply;
    auto started = m_context.pool.submit([title, body, icon = m_context.notification_icon, reply = std::move(reply)] {
        std::string failure;
        {
            // The lock ends with this block, before the reply is called, so answering the page
            // never holds up another notification.
            std::lock_guard lock(notify_mutex);
            // Checked under the lock, so two workers cannot both start the library. It starts with
            // the first notification, not with the program.
            if (!notify_is_initted() && !notify_init("Vorn"))
                failure = "the notification library did not start";
            if (failure.empty()) {
                NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), icon.c_str());
                GError* error = nullptr;
                if (!notify_notification_show(notification, &error))
                    failure = error ? error->message : "unknown error";
                if (error)
                    g_error_free(error);
                // This releases our handle only; the notification stays on screen, as the
                // notification service shows it.
                g_object_unref(notification);
            }
        }
        if (failure.empty()) {
            reply(true, nullptr);
            return;
        }
        log_warn("vorn_lib", "notification not shown: " + failure);
        reply(false, "Failed to show notification: " + failure);
    });
    if (!started)
        refuse(false, "Failed to show notification: " + started.error().detail);
}

// Checks only that a URL was given. Whether it may be opened is decided in open_outside, whose
// refusal comes back through the same callback as a failed launch.
void GtkFrameworkOperations::open_url(Json const& args, Dispatcher::Reply reply)
{
    auto url = json_string(args, "url");
    if (!url) {
        reply(false, "invalid args `url` for command `open_url`: command open_url missing required key url");
        return;
    }
    open_outside(*url, [reply = std::move(reply)](Result<void> outcome) {
        if (outcome)
            reply(true, nullptr);
        else
            reply(false, outcome.error().shown());
    });
}

void GtkFrameworkOperations::restart(Dispatcher::Reply const& reply)
{
    // The installed program, which an installed update has replaced; the descriptors of this one
    // (display, session bus, web processes' sockets) are closed on exec.
    auto program = program_to_restart();
    // When no program was found, the lookup's error becomes the outcome and nothing is started.
    auto restarted = program ? restart_into(*program) : Result<void>(program.error());
    // Reaching this line means the old program is still running, so the answer is a failure even
    // when restart_into gave no error to show.
    reply(false, restarted ? std::string("Failed to restart") : restarted.error().shown());
}

}

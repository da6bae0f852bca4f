#pragma once
// The one window, "main": borderless (the page draws its own title bar), 1200 x 800, at least
// 600 x 400. Without a native frame the window has no native resize border either, so the outer
// 5 pixels of the web view are resize edges handled here before the page sees the pointer.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace vorn::desktop {

struct WindowSize {
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(WindowSize const&) const = default;
};

class MainWindow {
public:
    struct Handlers {
        // Every close request (Alt+F4, the task bar, the window manager): the window stays open.
        std::function<void()> close_requested;
        // The size or the maximized state changed.
        std::function<void(WindowSize)> resized;
    };

    MainWindow(GtkApplication* application, Handlers handlers);
    ~MainWindow();
    MainWindow(MainWindow const&) = delete;
    MainWindow& operator=(MainWindow const&) = delete;

    GtkWindow* window() const { return m_window; }
    // Puts the page's view into the window and gives it the resize edges.
    void set_content(GtkWidget* view);
    void show();
    // Shows the window, brings it to the front and gives it the input focus.
    void present();
    // The native title, which the task bar and window switchers show.
    void set_title(std::string const& title);

    // Starts moving the window with the pointer, from the press that the page reacted to.
    void start_move_drag();
    void toggle_maximize();
    void minimize();
    bool is_maximized() const;
    bool is_minimized() const;
    bool is_fullscreen() const;
    WindowSize size() const;

private:
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
    static gboolean on_press(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_leave(GtkWidget*, GdkEventCrossing*, gpointer self);

    std::optional<GdkWindowEdge> edge_at(double x, double y) const;
    void show_edge_cursor(std::optional<GdkWindowEdge> edge);
    void report_size(WindowSize size);

    Handlers m_handlers;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_content = nullptr;
    GdkEvent* m_last_press = nullptr;
    GdkWindowState m_state = GdkWindowState(0);
    WindowSize m_reported;
    std::optional<GdkWindowEdge> m_cursor_edge;
    // The page's cursor while the pointer is on an edge, put back when it leaves the edge.
    GdkCursor* m_page_cursor = nullptr;
};

}

/*
 * Builds the frameless window, turns its GTK events into the close and resize handlers, and makes
 * resize edges of the outer strip of the page's view. set_content must run before there are edges,
 * since edge_at finds none without a view. Pointer events on the view pass through edge_at first;
 * a press that is not taken for resizing is kept for start_move_drag. Size and state events meet
 * in report_size, which drops repeats. The signals carry a plain pointer to this object, so it
 * must live as long as they can arrive.
 */
#include "main_window.h"

#include "base/log.h"
#include "embedded_files.h"

namespace vorn::desktop {

namespace {

constexpr int default_width = 1200;
constexpr int default_height = 800;
constexpr int minimum_width = 600;
constexpr int minimum_height = 400;
// How far from the window's border the pointer resizes instead of reaching the page, and how far
// along a border a corner reaches (corners are harder to hit, so they are larger).
constexpr double edge_size = 5;
constexpr double corner_size = 12;

// Returns a reference that the caller must release, or null when the file is missing or does not
// decode; the constructor then leaves that size out.
GdkPixbuf* load_icon(std::string_view path)
{
    auto bytes = embedded_resource(path);
    if (bytes.empty())
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* pixbuf = nullptr;
    // Closing tells the loader that the data is complete, and fails for a truncated image, so the
    // picture is taken only after it.
    if (loader && gdk_pixbuf_loader_write(loader, reinterpret_cast<guchar const*>(bytes.data()), bytes.size(), nullptr)
        && gdk_pixbuf_loader_close(loader, nullptr)) {
        // The loader owns this picture. The extra reference keeps it alive when the loader is
        // released below.
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf)
            g_object_ref(pixbuf);
    }
    if (loader)
        g_object_unref(loader);
    return pixbuf;
}

// The names are the CSS cursor names that GDK looks up in the cursor theme.
char const* cursor_name(GdkWindowEdge edge)
{
    switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
        return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH:
        return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
        return "ne-resize";
    case GDK_WINDOW_EDGE_WEST:
        return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
        return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
        return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH:
        return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
        return "se-resize";
    }
    return "default";
}

}

MainWindow::MainWindow(GtkApplication* application, Handlers handlers)
    : m_handlers(std::move(handlers))
{
    m_window = GTK_WINDOW(gtk_application_window_new(application));
    gtk_window_set_title(m_window, "Vorn");
    gtk_window_set_default_size(m_window, default_width, default_height);
    gtk_window_set_decorated(m_window, FALSE);
    GdkGeometry hints {};
    hints.min_width = minimum_width;
    hints.min_height = minimum_height;
    // Only the minimum size is flagged as set, so GTK ignores the zeros in the other fields of
    // hints.
    gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The starting size counts as already reported: a first event with 1200 x 800, not maximized,
    // calls no handler, while 1300 x 800 does.
    m_reported = {default_width, default_height, false};

    GList* icons = nullptr;
    for (auto path : {"/icons/16x16.png", "/icons/32x32.png", "/icons/64x64.png", "/icons/128x128.png", "/icons/256x256.png"}) {
        if (auto* icon = load_icon(path))
            icons = g_list_append(icons, icon);
    }
    gtk_window_set_icon_list(m_window, icons);
    // The window keeps its own references to the icons, so the list and ours are released.
    g_list_free_full(icons, g_object_unref);

    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
}

// Frees the two GDK objects held here. The window is not destroyed, as GTK owns top-level windows.
MainWindow::~MainWindow()
{
    if (m_last_press)
        gdk_event_free(m_last_press);
    if (m_page_cursor)
        g_object_unref(m_page_cursor);
}

void MainWindow::set_content(GtkWidget* view)
{
    // A borrowed pointer: the window holds the view. A GtkWindow takes a single child, so this is
    // meant to be called once.
    m_content = view;
    gtk_container_add(GTK_CONTAINER(m_window), view);
    // Connected before the web view's own handlers, which run last: a press or motion on an edge
    // is taken here and never reaches the page.
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(view, "leave-notify-event", G_CALLBACK(on_leave), this);
}

void MainWindow::show() { gtk_widget_show_all(GTK_WIDGET(m_window)); }

void MainWindow::present()
{
    gtk_widget_show(GTK_WIDGET(m_window));
    // Window managers may deny focus to a request without a recent user event, so the current
    // event's time is passed on when there is one.
    guint32 time = gtk_get_current_event_time();
    gtk_window_present_with_time(m_window, time ? time : GDK_CURRENT_TIME);
}

void MainWindow::start_move_drag()
{
    gint button = 1;
    gint x = 0;
    gint y = 0;
    guint32 time = GDK_CURRENT_TIME;
    // After a double click the kept event is GDK_2BUTTON_PRESS, not a plain press. Then, as before
    // any press, the move starts from the pointer's present position with button 1.
    if (m_last_press && m_last_press->type == GDK_BUTTON_PRESS) {
        // The window manager wants the real press (its position and time) to begin the move.
        button = static_cast<gint>(m_last_press->button.button);
        x = static_cast<gint>(m_last_press->button.x_root);
        y = static_cast<gint>(m_last_press->button.y_root);
        time = m_last_press->button.time;
    } else {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(m_window)));
        gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    }
    gtk_window_begin_move_drag(m_window, button, x, y, time);
}

// This only asks the window manager; the new state arrives later through on_window_state.
void MainWindow::toggle_maximize()
{
    if (is_maximized())
        gtk_window_unmaximize(m_window);
    else
        gtk_window_maximize(m_window);
}

void MainWindow::minimize() { gtk_window_iconify(m_window); }

bool MainWindow::is_maximized() const { return gtk_window_is_maximized(m_window); }

bool MainWindow::is_minimized() const { return m_state & GDK_WINDOW_STATE_ICONIFIED; }

bool MainWindow::is_fullscreen() const { return m_state & GDK_WINDOW_STATE_FULLSCREEN; }

WindowSize MainWindow::size() const
{
    WindowSize size;
    gtk_window_get_size(m_window, &size.width, &size.height);
    size.maximized = is_maximized();
    return size;
}

void MainWindow::set_title(std::string const& title) { gtk_window_set_title(m_window, title.c_str()); }

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    if (window->m_handlers.close_requested)
        run_guarded("a close request", window->m_handlers.close_requested);
    // Without TRUE, GTK would go on to destroy the window while m_window still points to it.
    return TRUE; // The close is cancelled: the page decides what happens.
}

// This event also comes when the window merely moves; report_size drops it then because the size
// is unchanged.
gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    window->report_size({event->width, event->height, window->is_maximized()});
    return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    window->m_state = event->new_window_state;
    // The state event carries no size, so the last reported one is sent with the new flag.
    // Maximizing can thus be reported twice, as 1200 x 800 maximized and then with the larger
    // size.
    auto size = window->m_reported;
    size.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    window->report_size(size);
    return FALSE;
}

void MainWindow::report_size(WindowSize size)
{
    if (size == m_reported)
        return;
    // Stored before the handler runs, so a size event that arrives during the handler is compared
    // with the new value.
    m_reported = size;
    if (m_handlers.resized)
        run_guarded("a window resize", [&] { m_handlers.resized(size); });
}

// Tells which resize edge a point of the view belongs to, or none. A maximized, fullscreen or
// tiled window has no edges, so the page gets the pointer right up to the border.
std::optional<GdkWindowEdge> MainWindow::edge_at(double x, double y) const
{
    if (!m_content || (m_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)))
        return std::nullopt;
    double width = gtk_widget_get_allocated_width(m_content);
    double height = gtk_widget_get_allocated_height(m_content);
    bool left = x < edge_size;
    bool right = x >= width - edge_size;
    bool top = y < edge_size;
    bool bottom = y >= height - edge_size;
    bool near_left = x < corner_size;
    bool near_right = x >= width - corner_size;
    bool near_top = y < corner_size;
    bool near_bottom = y >= height - corner_size;
    // A corner needs one coordinate within 5 pixels of a border and the other within 12. The point
    // (3, 8) is north-west, but (8, 8) belongs to the page. Corners are tested before sides,
    // because (3, 8) is also on the left side and would otherwise count as west.
    if ((top && near_left) || (left && near_top))
        return GDK_WINDOW_EDGE_NORTH_WEST;
    if ((top && near_right) || (right && near_top))
        return GDK_WINDOW_EDGE_NORTH_EAST;
    if ((bottom && near_left) || (left && near_bottom))
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    if ((bottom && near_right) || (right && near_bottom))
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top)
        return GDK_WINDOW_EDGE_NORTH;
    if (bottom)
        return GDK_WINDOW_EDGE_SOUTH;
    if (left)
        return GDK_WINDOW_EDGE_WEST;
    if (right)
        return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

void MainWindow::show_edge_cursor(std::optional<GdkWindowEdge> edge)
{
    // Motion events come in quick succession; this avoids making a new cursor for each one along
    // the same edge.
    if (edge == m_cursor_edge)
        return;
    // A view that is not realized has no surface. m_cursor_edge stays as it was, so the next
    // motion tries again.
    GdkWindow* surface = m_content ? gtk_widget_get_window(m_content) : nullptr;
    if (!surface)
        return;
    // Only the step from page to edge saves the cursor. Going from north to north-east must not,
    // or the resize arrow would be kept as the page's cursor.
    if (!m_cursor_edge) {
        // The web view sets its cursor only when the page's cursor changes, so the one it set
        // last is kept and put back when the pointer leaves the edge.
        if (m_page_cursor)
            g_object_unref(m_page_cursor);
        m_page_cursor = gdk_window_get_cursor(surface);
        if (m_page_cursor)
            g_object_ref(m_page_cursor);
    }
    if (edge) {
        GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(surface), cursor_name(*edge));
        gdk_window_set_cursor(surface, cursor);
        if (cursor)
            g_object_unref(cursor);
    } else {
        // A null cursor is valid here and makes the surface use its parent's.
        gdk_window_set_cursor(surface, m_page_cursor);
        if (m_page_cursor) {
            g_object_unref(m_page_cursor);
            m_page_cursor = nullptr;
        }
    }
    m_cursor_edge = edge;
}

gboolean MainWindow::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    // With a button held the page is dragging (a text selection, a panel, a splitter) and keeps
    // every motion, even along the border.
    constexpr auto buttons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK;
    if (event->state & buttons) {
        window->show_edge_cursor(std::nullopt);
        return FALSE;
    }
    auto edge = window->edge_at(event->x, event->y);
    window->show_edge_cursor(edge);
    // TRUE ends the event here; FALSE lets it go on to the page.
    return edge ? TRUE : FALSE;
}

gboolean MainWindow::on_leave(GtkWidget*, GdkEventCrossing*, gpointer self)
{
    // No more motion arrives once the pointer is outside, so the page's cursor is put back now.
    static_cast<MainWindow*>(self)->show_edge_cursor(std::nullopt);
    return FALSE;
}

gboolean MainWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer self)
{
    auto* window = static_cast<MainWindow*>(self);
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        // A press that starts a resize is not kept, so start_move_drag never begins from it.
        if (auto edge = window->edge_at(event->x, event->y)) {
            gtk_window_begin_resize_drag(window->m_window, *edge, static_cast<gint>(event->button),
                static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
            return TRUE;
        }
    }
    if (window->m_last_press)
        gdk_event_free(window->m_last_press);
    // GTK frees the event after this handler, so a copy is kept, replacing the previous one.
    window->m_last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    return FALSE;
}

}

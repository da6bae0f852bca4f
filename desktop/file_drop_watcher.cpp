#include "file_drop_watcher.h"

#include "base/log.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::desktop {

namespace {

std::uintptr_t drag_id(GdkDragContext* context) { return reinterpret_cast<std::uintptr_t>(context); }

// The local files among the data's URIs; other schemes (a dragged web link) are not files.
std::vector<std::string> local_paths(GtkSelectionData* data)
{
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris)
        return paths;
    for (gchar** uri = uris; *uri; ++uri) {
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path)
            paths.emplace_back(path);
        g_free(path);
    }
    g_strfreev(uris);
    return paths;
}

}

FileDropWatcher::FileDropWatcher(GtkWidget* view, Handler dropped)
    : m_view(view)
    , m_dropped(std::move(dropped))
{
    // Connected before WebKit's own handlers (class handlers run last) and returning FALSE, so
    // WebKit still handles every drag: the page sees its DOM drag events as before.
    m_handlers[0] = g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
    m_handlers[1] = g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
    m_handlers[2] = g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
}

FileDropWatcher::~FileDropWatcher()
{
    for (gulong handler : m_handlers) {
        if (handler)
            g_signal_handler_disconnect(m_view, handler);
    }
}

gboolean FileDropWatcher::on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self)
{
    static_cast<FileDropWatcher*>(self)->m_tracker.motion(drag_id(context));
    return FALSE;
}

void FileDropWatcher::on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint, gpointer self)
{
    auto* watcher = static_cast<FileDropWatcher*>(self);
    watcher->report(watcher->m_tracker.data_received(drag_id(context), local_paths(data)));
}

gboolean FileDropWatcher::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self)
{
    auto* watcher = static_cast<FileDropWatcher*>(self);
    watcher->report(watcher->m_tracker.dropped(drag_id(context), x, y));
    return FALSE;
}

void FileDropWatcher::report(std::optional<FileDrop> const& drop)
{
    if (drop && m_dropped)
        run_guarded("a file drop", [&] { m_dropped(*drop); });
}

}

#pragma once
// Reports files dropped on the web view with their local paths (see app/file_drop.h).

#include "app/file_drop.h"

#include <gtk/gtk.h>

#include <functional>

namespace vorn::desktop {

class FileDropWatcher {
public:
    using Handler = std::function<void(FileDrop const&)>;

    // Watches `view` for as long as this object lives; `dropped` runs on the main thread.
    FileDropWatcher(GtkWidget* view, Handler dropped);
    ~FileDropWatcher();
    FileDropWatcher(FileDropWatcher const&) = delete;
    FileDropWatcher& operator=(FileDropWatcher const&) = delete;

private:
    static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self);
    static void on_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint, gpointer self);
    void report(std::optional<FileDrop> const& drop);

    GtkWidget* m_view;
    Handler m_dropped;
    FileDropTracker m_tracker;
    gulong m_handlers[3] = {0, 0, 0};
};

}

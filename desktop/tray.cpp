/*
 * Shows an icon in the desktop's tray, with a two-entry menu. tray_icon_file() writes the
 * compiled-in image to disk, and the Tray constructor takes that path to build the indicator and
 * its menu. Menu clicks come back as GTK signals that carry the Tray's own address, through which
 * the stored handlers run.
 */
#include "tray.h"

#include "base/log.h"
#include "embedded_files.h"
#include "lifecycle/private_files.h"

namespace vorn::desktop {

namespace {

constexpr char const* icon_name = "vorn-tray";

// G_CALLBACK drops the function's type, so activate must have exactly this signature. GTK hands
// self back to it untouched.
GtkWidget* menu_item(char const* label, void (*activate)(GtkMenuItem*, gpointer), gpointer self)
{
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_signal_connect(item, "activate", G_CALLBACK(activate), self);
    return item;
}

}

std::optional<std::filesystem::path> tray_icon_file()
{
    // The base name must stay icon_name, because the indicator is given the folder and that name
    // without ".png".
    auto written = write_private_file(std::string(icon_name) + ".png", embedded_resource("/icons/32x32.png"));
    if (!written) {
        log_warn("vorn_lib", "tray icon not written: " + written.error().shown());
        return std::nullopt;
    }
    return *written;
}

Tray::Tray(std::optional<std::filesystem::path> const& icon_file, Handlers handlers)
    : m_handlers(std::move(handlers))
{
    auto folder = icon_file ? icon_file->parent_path().string() : std::string();
    m_indicator = icon_file ? app_indicator_new_with_path("vorn", icon_name, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, folder.c_str())
                            : app_indicator_new("vorn", "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);

    GtkWidget* menu = gtk_menu_new();
    // The unary plus turns the captureless lambda into the plain function pointer menu_item()
    // takes. The Tray therefore travels as this, and must stay at one address.
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item(
                                                    "Show Vorn", +[](GtkMenuItem*, gpointer self) {
                                                        auto* tray = static_cast<Tray*>(self);
                                                        // Calling an empty std::function would throw, so an
                                                        // unset handler makes the click do nothing.
                                                        if (tray->m_handlers.show)
                                                            run_guarded("the tray's Show", tray->m_handlers.show);
                                                    },
                                                    this));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item(
                                                    "Quit", +[](GtkMenuItem*, gpointer self) {
                                                        auto* tray = static_cast<Tray*>(self);
                                                        if (tray->m_handlers.quit)
                                                            run_guarded("the tray's Quit", tray->m_handlers.quit);
                                                    },
                                                    this));
    gtk_widget_show_all(menu);
    // An indicator without a menu is not shown at all; the menu opens on either click.
    app_indicator_set_menu(m_indicator, GTK_MENU(menu));
    // A new indicator starts passive, which hides it until this call.
    app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
}

Tray::~Tray()
{
    if (m_indicator)
        g_object_unref(m_indicator);
}

void Tray::set_text(std::string const& text)
{
    app_indicator_set_title(m_indicator, text.c_str());
}

}

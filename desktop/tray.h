#pragma once
// The tray icon (StatusNotifierItem through libayatana-appindicator) with its menu "Show Vorn" and
// "Quit". An indicator has no tooltip, so its title carries the tooltip text ("Vorn (idle)",
// "Vorn (2 agents)"), which tray hosts show on hover or in their menus.

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn::desktop {

// Writes the tray's icon into the program's private folder; nullopt (and a warning in the log)
// when that folder cannot be used.
std::optional<std::filesystem::path> tray_icon_file();

class Tray {
public:
    struct Handlers {
        std::function<void()> show;
        std::function<void()> quit;
    };

    // The indicator service reads its icon from a file: the compiled-in image as written by
    // tray_icon_file(), or none when it could not be.
    Tray(std::optional<std::filesystem::path> const& icon_file, Handlers handlers);
    ~Tray();
    Tray(Tray const&) = delete;
    Tray& operator=(Tray const&) = delete;

    void set_text(std::string const& text);

private:
    Handlers m_handlers;
    AppIndicator* m_indicator = nullptr;
};

}

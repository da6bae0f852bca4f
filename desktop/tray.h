#pragma once
// The tray icon (StatusNotifierItem through libayatana-appindicator) with its menu "Show Vorn" and
// "Quit". An indicator has no tooltip, so its title carries the tooltip text ("Vorn (idle)",
// "Vorn (2 agents)"), which tray hosts show on hover or in their menus.

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vorn::desktop {

class Tray {
public:
    struct Handlers {
        std::function<void()> show;
        std::function<void()> quit;
    };

    // The indicator service reads its icon from a file, so the compiled-in image is written into
    // icon_folder first.
    Tray(std::filesystem::path const& icon_folder, Handlers handlers);
    ~Tray();
    Tray(Tray const&) = delete;
    Tray& operator=(Tray const&) = delete;

    void set_text(std::string const& text);

private:
    Handlers m_handlers;
    AppIndicator* m_indicator = nullptr;
};

}

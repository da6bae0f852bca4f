/*
 * Carries the core's requests over to the desktop side. Events go straight into the outbox, while
 * tray text and exit status are changed in tasks posted to the main thread, so those fields need
 * no lock. The tray text and its handler may arrive in either order, because setting either one
 * delivers the current text.
 */
#include "desktop_host.h"

#include "lifecycle/tray_text.h"
#include "main_thread.h"
#include "updater/restart.h"

namespace vorn::desktop {

void DesktopHost::emit(std::string_view event, Json payload) { m_outbox.push_event(event, std::move(payload)); }

void DesktopHost::emit_output(std::string_view event, std::string_view session, Json payload)
{
    m_outbox.push_output(event, session, std::move(payload));
}

void DesktopHost::set_tray_tooltip(std::string text)
{
    post_to_main([this, text = std::move(text)] {
        m_tray_text = text;
        if (m_tray_handler)
            m_tray_handler(m_tray_text);
    });
}

void DesktopHost::set_tray_text_handler(std::function<void(std::string const&)> handler)
{
    m_tray_handler = std::move(handler);
    // Text set before the handler existed is kept and delivered now; without any, the text for a
    // count of 0 is used.
    if (m_tray_text.empty())
        m_tray_text = tray_tooltip_text(0);
    if (m_tray_handler)
        m_tray_handler(m_tray_text);
}

void DesktopHost::request_exit(int status)
{
    post_to_main([this, status] {
        // The first request wins: a second exit_app or a tray "Quit" during shutdown changes
        // nothing.
        if (m_exit_status)
            return;
        // Stored before the handler runs, so exit_status() already holds the value there.
        m_exit_status = status;
        if (m_exit_handler)
            m_exit_handler(status);
    });
}

}

namespace vorn::desktop {

Result<void> DesktopHost::restart_program(std::filesystem::path const& program) { return restart_into(program); }

}

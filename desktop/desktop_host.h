#pragma once
// The core's application handle (Host) on GTK. Every method may be called from any thread: events
// go into the page outbox, which batches them for the main thread; tray text and exit requests
// are posted to the main thread.

#include "app/page_outbox.h"
#include "base/host.h"

#include <functional>
#include <optional>
#include <string>

namespace vorn::desktop {

class DesktopHost final : public Host {
public:
    explicit DesktopHost(PageOutbox& outbox)
        : m_outbox(outbox) {}

    void emit(std::string_view event, Json payload) override;
    void emit_output(std::string_view event, std::string_view session, Json payload) override;
    void set_tray_tooltip(std::string text) override;
    void request_exit(int status) override;
    Result<void> restart_program(std::filesystem::path const& program) override;

    // Main thread only. The tray shows the latest text as soon as it exists.
    void set_tray_text_handler(std::function<void(std::string const&)> handler);
    std::string const& tray_text() const { return m_tray_text; }
    // Main thread only. Called once, with the first exit status requested.
    void set_exit_handler(std::function<void(int)> handler) { m_exit_handler = std::move(handler); }
    std::optional<int> exit_status() const { return m_exit_status; }

private:
    PageOutbox& m_outbox;
    std::string m_tray_text;
    std::function<void(std::string const&)> m_tray_handler;
    std::function<void(int)> m_exit_handler;
    std::optional<int> m_exit_status;
};

}

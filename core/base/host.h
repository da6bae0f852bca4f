#pragma once
// What the core asks of the desktop layer (the "application handle"): events to the page, the
// tray tooltip and ending the program. The desktop implements it on GTK; tests record calls.
// Every method may be called from any thread.

#include "base/json.h"
#include "base/output_gate.h"
#include "base/result.h"

#include <filesystem>

#include <string>
#include <string_view>

namespace vorn {

class Host {
public:
    virtual ~Host() = default;
    // Delivers a named event with its payload to the page, in the order of the calls.
    virtual void emit(std::string_view event, Json payload) = 0;
    // A terminal session's output event: delivered in order with the session's other events, but
    // the page's answers and other sessions' small output may overtake it (see PageOutbox).
    virtual void emit_output(std::string_view event, std::string_view session, Json payload)
    {
        (void)session;
        emit(event, std::move(payload));
    }
    virtual void set_tray_tooltip(std::string text) = 0;
    // Ends the window event loop; the process then exits with the status.
    virtual void request_exit(int status) = 0;
    // Replaces the running program with program, started with this run's arguments; returns only
    // when that failed.
    virtual Result<void> restart_program(std::filesystem::path const& program) = 0;

    // The flow control of the terminal output that goes to this host's page, shared by all its
    // sessions.
    OutputGate& output_gate() { return m_output_gate; }

private:
    OutputGate m_output_gate;
};

}

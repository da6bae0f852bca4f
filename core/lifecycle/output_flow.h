#pragma once
// The page's acknowledgements of terminal output, routed to the session that sent it: agents by
// their id, shells and runs by theirs (see OutputCredit for the flow control they drive).

#include <cstdint>
#include <memory>
#include <string_view>

namespace vorn {

struct AppState;
class PtySession;

// The live terminal session of the agent, shell or run with this id; null when there is none
// (it ended or was removed: its acknowledgements no longer matter).
std::shared_ptr<PtySession> find_output_session(AppState& state, std::string_view id);

// Passes the acknowledgement to the session with this id; an unknown id is ignored.
void acknowledge_output(AppState& state, std::string_view id, uint64_t characters);

// A new page document replaced the old one: every session stops waiting for acknowledgements of
// what it sent before.
void forgive_all_output(AppState& state);

}

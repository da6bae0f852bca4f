#pragma once
// What a session's output analyser reports, and the "agent-event" the reader sends for it. Agents
// carry a SkillDetector; project runs carry an address detector; title inference sends
// TitleInferred through the same event.

#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn {

class Host;

struct SkillInvoked {
    std::string skill; // without the slash
    bool operator==(SkillInvoked const&) const = default;
};

struct TitleInferred {
    std::string title;
    bool operator==(TitleInferred const&) const = default;
};

struct UrlDetected {
    std::string url;
    uint16_t port = 0;
    // The address reported earlier, when the output had paused, that this one continues: it takes
    // that one's place ("http://localhost:80" then "http://localhost:8080/").
    std::optional<std::string> replaces;
    bool operator==(UrlDetected const&) const = default;
};

using PtyEvent = std::variant<SkillInvoked, TitleInferred, UrlDetected>;

// {"type": "SkillInvoked", "skill": ...} and so on: the kind's name beside its own members.
Json pty_event_json(PtyEvent const& event);

// Looks at the escape-free text of each read, in read order, on the session's reader thread only,
// and may keep state between calls.
class OutputAnalyzer {
public:
    virtual ~OutputAnalyzer() = default;
    virtual std::vector<PtyEvent> analyze(std::string_view text) = 0;
    // Whether the end of the last read is held back in case the next read goes on with it; the
    // reader then calls quiet once the output has paused for a moment, which may report what is
    // held while still holding it (a later read that goes on with it reports it again, in place
    // of the first). flush reports what was held once the output has ended.
    virtual bool holds_open_end() const { return false; }
    virtual std::vector<PtyEvent> quiet() { return {}; }
    virtual std::vector<PtyEvent> flush() { return {}; }
};

// "agent-event" with {"agent_id": id, "event": event}.
void emit_pty_event(Host& host, std::string_view agent_id, PtyEvent const& event);
// "agent-event" whose event has only a type, as generation failures are sent.
void emit_agent_event(Host& host, std::string_view agent_id, std::string_view kind);

}

#include "terminal/pty_event.h"

#include "base/host.h"

namespace vorn {

Json pty_event_json(PtyEvent const& event)
{
    struct Writer {
        Json operator()(SkillInvoked const& e) const { return {{"type", "SkillInvoked"}, {"skill", e.skill}}; }
        Json operator()(TitleInferred const& e) const { return {{"type", "TitleInferred"}, {"title", e.title}}; }
        Json operator()(UrlDetected const& e) const
        {
            Json json {{"type", "UrlDetected"}, {"url", e.url}, {"port", e.port}};
            if (e.replaces)
                json["replaces"] = *e.replaces;
            return json;
        }
    };
    return std::visit(Writer {}, event);
}

void emit_pty_event(Host& host, std::string_view agent_id, PtyEvent const& event)
{
    host.emit("agent-event", Json {{"agent_id", agent_id}, {"event", pty_event_json(event)}});
}

void emit_agent_event(Host& host, std::string_view agent_id, std::string_view kind)
{
    host.emit("agent-event", Json {{"agent_id", agent_id}, {"event", Json {{"type", kind}}}});
}

}

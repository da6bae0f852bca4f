#include "app/page_bridge.h"

#include "app/framework_grants.h"
#include "app/page_outbox.h"
#include "base/log.h"

namespace vorn {

void PageBridge::handle_message(std::string_view text, std::string_view document_url)
{
    if (!is_page_url(document_url, m_source)) {
        log_warn("vorn_lib", "dropped a call from " + std::string(document_url));
        return;
    }
    auto message = parse_json(text);
    if (!message || !message->is_object()) {
        log_warn("vorn_lib", "dropped a malformed page call");
        return;
    }
    auto id_member = message->find("id");
    auto name = json_string(*message, "cmd");
    if (id_member == message->end() || !id_member->is_number() || !name) {
        log_warn("vorn_lib", "dropped a page call without id or command name");
        return;
    }
    Json args = Json::object();
    if (auto args_member = message->find("args"); args_member != message->end() && !args_member->is_null())
        args = std::move(*args_member);

    auto document = m_outbox.current_document();
    Dispatcher::Reply reply = [outbox = &m_outbox, document, id = *id_member](bool ok, Json value) {
        outbox->push_reply(document, id, ok, std::move(value));
    };

    if (is_framework_operation(*name)) {
        if (!is_granted_framework_operation(*name)) {
            reply(false, Json(not_allowed_text(*name)));
            return;
        }
        m_operations.run(*name, args, std::move(reply));
        return;
    }
    // dispatch() takes the reply only when the name is a command; keep a copy for the rejection.
    auto rejection = reply;
    if (!m_dispatcher.dispatch(*name, std::move(args), std::move(reply)))
        rejection(false, Json(not_found_text(*name)));
}

}

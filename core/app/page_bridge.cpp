/*
 * Takes one text from the web view, decides whether it came from the page, and turns it into a
 * rejection, a framework operation or a dispatcher command. handle_message is a chain of gates
 * whose order matters: nothing is answered until the address and the key are accepted, and from
 * then on each path uses the one reply function once or hands it on. That function may run after
 * handle_message has returned, so it keeps its own id and document number and a pointer to the
 * outbox, which must outlive it.
 */
#include "app/page_bridge.h"

#include "app/args.h"
#include "app/framework_grants.h"
#include "app/page_outbox.h"
#include "base/app_error.h"
#include "base/log.h"

#include <optional>

namespace vorn {

namespace {

// The start of every call the bridge script sends: {"key":"<key>","id":<number>, read from the text
// itself, so that a call whose rest cannot be parsed is still answered, and only for the page.
struct CallHead {
    std::string_view key;
    Json id;
};

std::optional<CallHead> read_call_head(std::string_view text)
{
    constexpr std::string_view key_start = "{\"key\":\"";
    constexpr std::string_view id_start = "\",\"id\":";
    if (!text.starts_with(key_start))
        return std::nullopt;
    text.remove_prefix(key_start.size());
    auto key_end = text.find(id_start);
    if (key_end == std::string_view::npos)
        return std::nullopt;
    auto key = text.substr(0, key_end);
    text.remove_prefix(key_end + id_start.size());
    // The bridge counts its calls from 1; fifteen digits stay exact in a script's numbers. One
    // more digit is read, to refuse an id that has it.
    constexpr size_t max_id_digits = 15;
    uint64_t id = 0;
    size_t digits = 0;
    // Stops after a sixteenth digit, so id stays below 10^16 and cannot overflow 64 bits.
    // 999999999999999 passes; one more digit makes digits 16, and the call is refused below.
    while (digits < text.size() && digits <= max_id_digits && text[digits] >= '0' && text[digits] <= '9')
        id = id * 10 + static_cast<uint64_t>(text[digits++] - '0');
    if (digits == 0 || digits > max_id_digits || digits == text.size() || text[digits] != ',')
        return std::nullopt;
    return CallHead {key, Json(id)};
}

// Compares without stopping at the first difference, so the time taken tells nothing of the key.
bool same_key(std::string_view given, std::string_view key)
{
    if (given.size() != key.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    return difference == 0;
}

std::string invalid_args_text(std::string_view name, Json const& args)
{
    return "invalid args for command `" + shown_argument(name) + "`: " + describe_unexpected(args, "a map");
}

}

std::string with_bridge_key(std::string script, std::string_view key)
{
    // The search goes on behind the inserted key, so a key that held the placeholder itself could
    // not keep the loop running for ever.
    for (auto at = script.find(bridge_key_placeholder); at != std::string::npos;
         at = script.find(bridge_key_placeholder, at + key.size()))
        script.replace(at, bridge_key_placeholder.size(), key);
    return script;
}

std::string too_deep_call_text()
{
    return "Invalid call: arrays and objects nested deeper than " + std::to_string(max_call_depth) + " levels";
}

void PageBridge::handle_message(std::string_view text, std::string_view document_url)
{
    if (!is_page_url(document_url, m_source)) {
        log_warn("vorn_lib", "dropped a call from " + shown_argument(document_url));
        return;
    }
    auto head = read_call_head(text);
    if (!head || !same_key(head->key, m_key)) {
        log_warn("vorn_lib", "dropped a page call without the page's key or an id");
        return;
    }

    // Read when the call arrives, because the answer may come after a reload; the outbox can then
    // tell that the reply belongs to an earlier document and drop it.
    auto document = m_outbox.current_document();
    Dispatcher::Reply reply = [outbox = &m_outbox, document, id = head->id](bool ok, Json value) {
        outbox->push_reply(document, id, ok, std::move(value));
    };

    if (json_nesting_depth(text, max_call_depth) > max_call_depth) {
        reply(false, Json(too_deep_call_text()));
        return;
    }
    auto message = parse_json(replace_lone_surrogate_escapes(text));
    if (!message || !message->is_object()) {
        reply(false, Json(unreadable_call_text));
        return;
    }
    auto name = json_string(*message, "cmd");
    if (!name) {
        reply(false, Json(no_command_text));
        return;
    }
    Json args = Json::object();
    // A missing or null member leaves the empty object in place. Other values are taken whatever
    // their type, and the is_object checks below refuse the wrong ones.
    if (auto args_member = message->find("args"); args_member != message->end() && !args_member->is_null())
        args = std::move(*args_member);

    if (is_framework_operation(*name)) {
        auto const* operation = find_granted_operation(*name);
        if (!operation)
            reply(false, Json(not_allowed_text(*name)));
        else if (!args.is_object())
            reply(false, Json(invalid_args_text(*name, args)));
        else
            m_operations.run(*operation, args, std::move(reply));
        return;
    }
    // Looked up before the arguments are checked, so an unknown name with bad arguments is
    // answered as not found.
    if (!m_dispatcher.find_command(*name)) {
        reply(false, Json(not_found_text(*name)));
        return;
    }
    if (!args.is_object()) {
        reply(false, Json(invalid_args_text(*name, args)));
        return;
    }
    m_dispatcher.dispatch(*name, std::move(args), std::move(reply));
}

}

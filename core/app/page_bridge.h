#pragma once
// The page's calls, as they arrive from the web view: a JSON text {key, id, cmd, args}. Names that
// begin "plugin:" are framework operations, checked against the grant table and run by the desktop
// layer; every other name goes to the dispatcher. Every call that carries the page's key and an
// id is answered exactly once through the outbox, with the result or the rejection text, also
// when the rest of it cannot be read.

#include "app/dispatcher.h"
#include "app/framework_grants.h"
#include "app/page_policy.h"

#include <string>
#include <string_view>

namespace vorn {

class PageOutbox;

// The desktop layer's framework operations (window controls, dialogs, notifications, ...).
class FrameworkOperations {
public:
    virtual ~FrameworkOperations() = default;
    // Runs a granted operation by its action. Answers through reply, now or later, on any thread.
    virtual void run(GrantedOperation const& operation, Json const& args, Dispatcher::Reply reply) = 0;
};

// Calls whose arrays and objects nest deeper than this are refused before anything parses them.
constexpr size_t max_call_depth = max_json_depth;

// The rejection texts of calls that cannot be taken.
constexpr std::string_view unreadable_call_text = "Invalid call: the message is not valid JSON";
constexpr std::string_view no_command_text = "Invalid call: no command name";
std::string too_deep_call_text();

// The bridge script names its key by this placeholder; with_bridge_key puts the key of this start
// in its place (every occurrence).
constexpr std::string_view bridge_key_placeholder = "__VORN_BRIDGE_KEY__";
std::string with_bridge_key(std::string script, std::string_view key);

class PageBridge {
public:
    // key: the text, new at every start, that only the bridge script of the page's top frame holds
    // and sends with each call. A frame inside the page can reach the same message handler, but
    // not the key.
    PageBridge(PageSource source, std::string key, Dispatcher& dispatcher, FrameworkOperations& operations,
        PageOutbox& outbox)
        : m_source(source)
        , m_key(std::move(key))
        , m_dispatcher(dispatcher)
        , m_operations(operations)
        , m_outbox(outbox)
    {
    }

    // document_url: the address of the web view's document when the message arrived. Messages
    // from any other origin, and those without the key or an id, are dropped unanswered (and
    // logged).
    void handle_message(std::string_view text, std::string_view document_url);

private:
    PageSource m_source;
    std::string m_key;
    Dispatcher& m_dispatcher;
    FrameworkOperations& m_operations;
    PageOutbox& m_outbox;
};

}

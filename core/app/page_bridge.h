#pragma once
// The page's calls, as they arrive from the web view: a JSON text {id, cmd, args}. Names that
// begin "plugin:" are framework operations, checked against the grant table and run by the desktop
// layer; every other name goes to the dispatcher. Every accepted call is answered exactly once
// through the outbox, with the result or the rejection text.

#include "app/dispatcher.h"
#include "app/page_policy.h"

#include <string_view>

namespace vorn {

class PageOutbox;

// The desktop layer's framework operations (window controls, dialogs, notifications, ...).
class FrameworkOperations {
public:
    virtual ~FrameworkOperations() = default;
    // name is a granted operation. Answers through reply, now or later, on any thread.
    virtual void run(std::string_view name, Json const& args, Dispatcher::Reply reply) = 0;
};

class PageBridge {
public:
    PageBridge(PageSource source, Dispatcher& dispatcher, FrameworkOperations& operations, PageOutbox& outbox)
        : m_source(source), m_dispatcher(dispatcher), m_operations(operations), m_outbox(outbox)
    {
    }

    // document_url: the address of the web view's document when the message arrived. Messages
    // from any other origin, and malformed ones, are dropped unanswered (and logged).
    void handle_message(std::string_view text, std::string_view document_url);

private:
    PageSource m_source;
    Dispatcher& m_dispatcher;
    FrameworkOperations& m_operations;
    PageOutbox& m_outbox;
};

}

#pragma once
// What goes from the core to the page: events and the replies to the page's calls, queued from
// any thread and delivered in batches. Everything queued before the page's thread next takes the
// queue goes to the page in one call of its fixed delivery function, in the order it was queued,
// so a burst of terminal output costs one call instead of hundreds. Each item is written as JSON
// on the thread that queues it; the page's thread only joins the texts.

#include "base/json.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class PageOutbox {
public:
    // schedule is called, on the queuing thread, when the first item of a new batch arrives; it
    // must make the page's thread call take_batch() soon. It is not called again until then.
    explicit PageOutbox(std::function<void()> schedule) : m_schedule(std::move(schedule)) {}

    void push_event(std::string_view name, Json payload);
    // document: the page document that made the call (current_document() when it arrived).
    void push_reply(uint64_t document, Json id, bool ok, Json value);

    // The page's thread says a new document has replaced the old one. Replies to calls of an
    // earlier document are dropped: its promises are gone, and the new document counts its call
    // ids from 1 again, so an old reply could settle a new call.
    void set_document(uint64_t document) { m_document.store(document); }
    uint64_t current_document() const { return m_document.load(); }

    // Takes everything queued and returns it as the JSON text of one array (the argument of the
    // bridge's delivery function), or an empty text when nothing is left to deliver.
    std::string take_batch();

private:
    struct Item {
        bool is_reply = false;
        uint64_t document = 0;
        std::string entry; // JSON text
    };

    void push(Item item);

    std::function<void()> m_schedule;
    std::atomic<uint64_t> m_document {0};
    std::mutex m_mutex;
    std::vector<Item> m_items;
    bool m_scheduled = false;
};

}

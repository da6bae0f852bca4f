#pragma once
// What goes from the core to the page: events and the replies to the page's calls, queued from
// any thread and delivered in batches. What is queued before the page's thread next takes the
// queue goes to the page in one call of its fixed delivery function, in the order it was queued,
// so a burst of terminal output costs one call instead of hundreds. Each item is written as JSON
// on the thread that queues it; the page's thread only joins the texts.
//
// Terminal output travels beside the JSON text rather than inside it: its event is written
// without its `data`, as ["t", event, payload], and the output goes as it was read, one text per
// such item in the batch's order, which the bridge puts back into the payload. So the output is
// neither escaped here nor parsed in the page, and the page makes one large string less of it.
// Output that cannot travel so (invalid UTF-8, a NUL character, or too large for one batch) goes
// inside the JSON.
//
// No batch is larger than the outbox's limit (1 MiB of JSON text and output unless told
// otherwise): what does not fit waits for the next batch, which the outbox schedules itself. An
// item larger than the limit on its own (a large diff or file) travels as a stream of pieces of
// its JSON text, ["p", stream, piece, last], each cut between whole UTF-8 characters; the bridge
// joins them and parses the whole. Nothing else is delivered between the pieces of one item.
//
// Terminal output may be overtaken: a reply, or a small piece of another session's output, that
// waits behind large output goes first, so the page's answers and a key's echo never wait for a
// flood to be delivered. Everything else keeps its order (a session's end never overtakes its
// output), and so does each session's output.

#include "base/json.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// One delivery to the page: the JSON text of an array of items, and the output texts of its
// ["t", ...] items in their order.
struct PageBatch {
    std::string items;
    std::vector<std::string> texts;
    bool empty() const { return items.empty(); }
};

class PageOutbox {
public:
    static constexpr size_t default_batch_limit = size_t(1) << 20;
    // The smallest limit the outbox accepts: room for a piece of a few characters.
    static constexpr size_t minimum_batch_limit = 64;

    // schedule is called when the first item of a new batch arrives, or by take_batch() when it
    // left something for the next batch; it must make the page's thread call take_batch() soon.
    // It is not called again until then.
    explicit PageOutbox(std::function<void()> schedule, size_t batch_limit = default_batch_limit);

    static constexpr size_t large_output = 16 * 1024;

    void push_event(std::string_view name, Json payload);
    // An output event of the terminal session with this id.
    void push_output(std::string_view name, std::string_view session, Json payload);
    // The JSON text an event is queued as; written on the thread that pushes it.
    static std::string event_entry(std::string_view name, Json payload);
    // document: the page document that made the call (current_document() when it arrived).
    void push_reply(uint64_t document, Json id, bool ok, Json value);

    // The page's thread says a new document has replaced the old one. Replies to calls of an
    // earlier document are dropped: its promises are gone, and the new document counts its call
    // ids from 1 again, so an old reply could settle a new call.
    void set_document(uint64_t document) { m_document.store(document); }
    uint64_t current_document() const { return m_document.load(); }

    // Takes what fits in one batch (the arguments of the bridge's delivery function); empty when
    // nothing is to be delivered now. Called on the page's thread only.
    PageBatch take_batch();

private:
    struct Item {
        bool is_reply = false;
        uint64_t document = 0;
        std::string entry;   // JSON text
        std::string session; // for terminal output: its session
        std::string text;    // output that travels beside the JSON (entry is then a "t" item)
        bool beside = false;
        size_t size() const { return entry.size() + text.size(); }
        bool large_output() const { return !session.empty() && size() > PageOutbox::large_output; }
    };
    // An item being sent in pieces: the page's thread alone touches it.
    struct Stream {
        Item item;
        uint64_t id = 0;
        uint64_t document = 0; // the document that received its first piece
        size_t sent = 0;       // bytes of item.entry already sent
    };

    void push(Item item);
    // The item to deliver next (under the lock): the first, unless it is large output that a
    // reply or another session's small output may overtake.
    size_t next_index() const;
    bool is_stale(Item const& item, uint64_t document) const { return item.is_reply && item.document != document; }
    // Appends the next piece of the stream that fits in what is left of the batch; returns
    // whether the stream is complete.
    bool append_piece(std::string& batch, size_t used, uint64_t document);

    std::function<void()> m_schedule;
    size_t const m_batch_limit;
    std::atomic<uint64_t> m_document {0};
    std::mutex m_mutex;
    std::deque<Item> m_items;
    bool m_scheduled = false;
    std::optional<Stream> m_stream;
    uint64_t m_next_stream = 1;
};

}

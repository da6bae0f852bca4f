#include "app/page_outbox.h"

#include "base/utf8.h"

#include <algorithm>

namespace vorn {

namespace {

// What the batch's text costs when it ends with its closing bracket and gets one more item.
size_t used_with_one_more(std::string const& batch) { return batch.empty() ? 2 : batch.size() + 2; }

// The bytes of the UTF-8 character that begins with lead (the text is valid UTF-8).
size_t character_length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// At most what the character costs inside a JSON string: quotes, backslashes and control
// characters are escaped, everything else is taken as it is.
size_t escaped_length(std::string_view character)
{
    if (character.size() > 1)
        return character.size();
    auto c = static_cast<unsigned char>(character[0]);
    if (c == '"' || c == '\\')
        return 2;
    return c < 0x20 || c == 0x7F ? 6 : 1;
}

}

PageOutbox::PageOutbox(std::function<void()> schedule, size_t batch_limit)
    : m_schedule(std::move(schedule))
    , m_batch_limit(std::max(batch_limit, minimum_batch_limit))
{
}

std::string PageOutbox::event_entry(std::string_view name, Json payload)
{
    // dump_json replaces invalid UTF-8, so the batch is always well-formed JSON.
    return dump_json(Json::array({"e", std::string(name), std::move(payload)}));
}

void PageOutbox::push_event(std::string_view name, Json payload) { push({false, 0, event_entry(name, std::move(payload)), {}}); }

void PageOutbox::push_output(std::string_view name, std::string_view session, Json payload)
{
    Item item {false, 0, {}, std::string(session)};
    auto data = payload.is_object() ? payload.find("data") : payload.end();
    // Beside the JSON, a text ends at its first NUL character.
    auto travels_beside = [](std::string const& text) { return text.find('\0') == std::string::npos && is_valid_utf8(text); };
    if (data != payload.end() && data->is_string() && travels_beside(data->get_ref<std::string const&>())) {
        item.text = std::move(data->get_ref<std::string&>());
        payload.erase(data);
        item.entry = dump_json(Json::array({"t", std::string(name), payload}));
        // It must fit in a batch of its own.
        item.beside = item.size() + 2 <= m_batch_limit;
        if (!item.beside) {
            payload["data"] = std::move(item.text);
            item.text = std::string();
        }
    }
    if (!item.beside)
        item.entry = event_entry(name, std::move(payload));
    push(std::move(item));
}

void PageOutbox::push_reply(uint64_t document, Json id, bool ok, Json value)
{
    push({true, document, dump_json(Json::array({"r", std::move(id), ok, std::move(value)})), {}});
}

void PageOutbox::push(Item item)
{
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
        if (!m_scheduled) {
            m_scheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        m_schedule();
}

bool PageOutbox::append_piece(std::string& batch, size_t used, uint64_t document)
{
    auto& stream = *m_stream;
    std::string const head = "[\"p\"," + std::to_string(stream.id) + ",";
    constexpr std::string_view more = ",false]";
    constexpr std::string_view last = ",true]";
    // The piece's quotes, and room for at least one character, however it is escaped.
    size_t const needed = used_with_one_more(batch) + used + head.size() + 2 + more.size() + 6;
    if (needed > m_batch_limit)
        return false;
    size_t const budget = m_batch_limit - needed + 6;

    std::string_view rest = std::string_view(stream.item.entry).substr(stream.sent);
    size_t cut = 0;
    size_t cost = 0;
    while (cut < rest.size()) {
        size_t length = std::min(character_length(static_cast<unsigned char>(rest[cut])), rest.size() - cut);
        size_t character_cost = escaped_length(rest.substr(cut, length));
        if (cost + character_cost > budget)
            break;
        cost += character_cost;
        cut += length;
    }
    if (stream.sent == 0)
        stream.document = document;
    stream.sent += cut;
    bool const complete = stream.sent == stream.item.entry.size();
    batch += batch.empty() ? '[' : ',';
    batch += head;
    batch += dump_json(Json(std::string(rest.substr(0, cut))));
    batch += complete ? last : more;
    return complete;
}

size_t PageOutbox::next_index() const
{
    size_t first = 0;
    while (first < m_items.size() && m_items[first].large_output())
        ++first;
    if (first == 0 || first == m_items.size())
        return 0;
    auto const& candidate = m_items[first];
    if (candidate.is_reply)
        return first;
    if (candidate.session.empty())
        return 0;
    for (size_t i = 0; i < first; ++i)
        if (m_items[i].session == candidate.session)
            return 0;
    return first;
}

PageBatch PageOutbox::take_batch()
{
    auto const document = m_document.load();
    PageBatch taken;
    std::string& batch = taken.items;
    // Bytes of the output texts taken so far.
    size_t texts = 0;
    bool left_over = false;
    for (;;) {
        if (m_stream) {
            // The rest of an item whose start went to a document that is gone has no reader.
            bool const stale = is_stale(m_stream->item, document) || (m_stream->sent > 0 && m_stream->document != document);
            if (stale)
                m_stream.reset();
            else if (append_piece(batch, texts, document))
                m_stream.reset();
            else {
                left_over = true;
                break;
            }
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) {
            m_scheduled = false;
            break;
        }
        auto const next = m_items.begin() + static_cast<std::ptrdiff_t>(next_index());
        if (is_stale(*next, document)) {
            m_items.erase(next);
            continue;
        }
        size_t const used = used_with_one_more(batch) + texts;
        if (used + next->size() <= m_batch_limit) {
            batch += batch.empty() ? '[' : ',';
            batch += next->entry;
            if (next->beside) {
                texts += next->text.size();
                taken.texts.push_back(std::move(next->text));
            }
            m_items.erase(next);
        } else if (next->size() + 2 > m_batch_limit) {
            m_stream = Stream {std::move(*next), m_next_stream++};
            m_items.erase(next);
        } else {
            // It fits in a batch of its own: the next one.
            left_over = true;
            break;
        }
    }
    if (left_over) {
        {
            std::lock_guard lock(m_mutex);
            m_scheduled = true;
        }
        m_schedule();
    }
    if (!batch.empty())
        batch += ']';
    return taken;
}

}

#include "app/page_outbox.h"

namespace vorn {

void PageOutbox::push_event(std::string_view name, Json payload)
{
    // dump_json replaces invalid UTF-8, so the batch is always well-formed JSON.
    push({false, 0, dump_json(Json::array({"e", std::string(name), std::move(payload)}))});
}

void PageOutbox::push_reply(uint64_t document, Json id, bool ok, Json value)
{
    push({true, document, dump_json(Json::array({"r", std::move(id), ok, std::move(value)}))});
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

std::string PageOutbox::take_batch()
{
    std::vector<Item> items;
    {
        std::lock_guard lock(m_mutex);
        items.swap(m_items);
        m_scheduled = false;
    }
    auto document = m_document.load();
    size_t size = 2;
    for (auto const& item : items)
        size += item.entry.size() + 1;
    std::string batch;
    batch.reserve(size);
    for (auto const& item : items) {
        if (item.is_reply && item.document != document)
            continue;
        batch += batch.empty() ? '[' : ',';
        batch += item.entry;
    }
    if (!batch.empty())
        batch += ']';
    return batch;
}

}

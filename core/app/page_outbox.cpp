#include "app/page_outbox.h"

namespace vorn {

void PageOutbox::push_event(std::string_view name, Json payload)
{
    push({false, 0, Json::array({"e", std::string(name), std::move(payload)})});
}

void PageOutbox::push_reply(uint64_t document, Json id, bool ok, Json value)
{
    push({true, document, Json::array({"r", std::move(id), ok, std::move(value)})});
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

std::string PageOutbox::take_script()
{
    std::vector<Item> items;
    {
        std::lock_guard lock(m_mutex);
        items.swap(m_items);
        m_scheduled = false;
    }
    auto document = m_document.load();
    Json batch = Json::array();
    for (auto& item : items) {
        if (item.is_reply && item.document != document)
            continue;
        batch.push_back(std::move(item.entry));
    }
    if (batch.empty())
        return {};
    // JSON is a valid script expression; dump_json replaces invalid UTF-8 so the script is always
    // well-formed. The guard keeps a document without the bridge (a page being replaced) quiet.
    return "window.__VORN__&&window.__VORN__.__deliver(" + dump_json(batch) + ")";
}

}

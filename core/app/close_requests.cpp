/*
 * A request opens a question that either the page's answer or its timer settles, whichever comes
 * first.
 */
#include "app/close_requests.h"

namespace vorn {

void CloseRequests::request()
{
    if (m_closing)
        return;
    auto request = ++m_request;
    m_waiting = true;
    m_actions.ask_page();
    m_actions.after_answer_time([this, request] {
        if (m_waiting && request == m_request)
            close_now();
    });
}

void CloseRequests::heard(int64_t listeners)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (listeners <= 0)
        close_now();
}

void CloseRequests::close_now()
{
    m_waiting = false;
    if (m_closing)
        return;
    // Set first, so a request made inside the action returns early.
    m_closing = true;
    m_actions.close();
}

}

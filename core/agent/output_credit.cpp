#include "agent/output_credit.h"

namespace vorn {

void OutputCredit::sent(uint64_t characters)
{
    std::lock_guard lock(m_mutex);
    m_outstanding += characters;
}

bool OutputCredit::may_read()
{
    std::lock_guard lock(m_mutex);
    if (m_paused)
        m_paused = m_outstanding > low_watermark;
    else
        m_paused = m_outstanding > high_watermark;
    return !m_paused;
}

bool OutputCredit::acknowledge(uint64_t characters)
{
    std::lock_guard lock(m_mutex);
    m_outstanding -= std::min(characters, m_outstanding);
    return resumable();
}

bool OutputCredit::forgive()
{
    std::lock_guard lock(m_mutex);
    m_outstanding = 0;
    return resumable();
}

uint64_t OutputCredit::outstanding() const
{
    std::lock_guard lock(m_mutex);
    return m_outstanding;
}

uint64_t utf16_length(std::string_view utf8)
{
    // Every byte that does not continue a character starts one unit; a four-byte character
    // (lead byte 0xF0 and above) is a surrogate pair, two units.
    uint64_t units = 0;
    for (unsigned char byte : utf8)
        units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    return units;
}

}

#include "agent/output_credit.h"

#include <cstring>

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
    // (lead byte 0xF0 and above) is a surrogate pair, two units. ASCII, the bulk of terminal
    // output, is counted eight bytes at a time.
    constexpr uint64_t high_bits = 0x8080808080808080ull;
    uint64_t units = 0;
    size_t i = 0;
    for (; i + 8 <= utf8.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, utf8.data() + i, 8);
        if ((word & high_bits) == 0) {
            units += 8;
            continue;
        }
        for (size_t k = 0; k < 8; ++k) {
            auto byte = static_cast<unsigned char>(utf8[i + k]);
            units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
        }
    }
    for (; i < utf8.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
    return units;
}

}

#pragma once
// Flow control between a terminal session and the page. The session counts the characters it has
// handed to the page; the page acknowledges them once it has taken them (written into the terminal
// on screen, or into its store for one off screen). While more than the high watermark is
// unacknowledged the session stops reading its terminal, so the program that prints simply blocks
// in its own write, as in any terminal; it reads again once the page has caught up to the low
// watermark. Nothing is dropped anywhere, and nothing in between grows without bound.
//
// Characters are counted as the page counts them: UTF-16 code units of the text sent.

#include <cstdint>
#include <mutex>
#include <string_view>

namespace vorn {

class OutputCredit {
public:
    static constexpr uint64_t high_watermark = 1024 * 1024;
    static constexpr uint64_t low_watermark = 256 * 1024;

    // The reader handed this many characters to the page.
    void sent(uint64_t characters);
    // Whether the reader may read now: no once more than the high watermark is outstanding, and
    // then not again until at most the low watermark is.
    bool may_read();
    // The page took this many characters. True when a reader that stopped may read again and
    // must be woken. More than is outstanding (a page that acknowledges twice) counts as all.
    bool acknowledge(uint64_t characters);
    // A new page document took over: what went to the old one will never be acknowledged. True
    // when a stopped reader must be woken.
    bool forgive();

    uint64_t outstanding() const;

private:
    bool resumable() const { return m_paused && m_outstanding <= low_watermark; }

    mutable std::mutex m_mutex;
    uint64_t m_outstanding = 0;
    bool m_paused = false;
};

// The length of valid UTF-8 text in UTF-16 code units (JavaScript's String length).
uint64_t utf16_length(std::string_view utf8);

}

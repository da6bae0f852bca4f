#pragma once
// Finds the local server addresses a run prints ("http://localhost:5173/" and the like): loopback
// addresses with an explicit port, one UrlDetected per address printed. An address ends at
// white space or at a closing bracket it did not open ("(http://localhost:8000)." gives
// "http://localhost:8000"); one whose port is followed by "@" names another host and is no
// loopback address. An address at the end of the output so far is held: once the output pauses it
// is reported (a server often prints its address last), and if later output goes on with it (more
// digits of its port, more of its path) the whole address is reported in place of that one.

#include "terminal/pty_event.h"

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class UrlDetector final : public OutputAnalyzer {
public:
    // An address still open at the end of a read (its prefix, port or path may go on in the next
    // one) is kept, up to this many bytes, and reported whole once it ends.
    static constexpr size_t max_carry = 512;

    std::vector<PtyEvent> analyze(std::string_view text) override;
    // Asked for once per pause (until the next read).
    bool holds_open_end() const override { return m_open && !m_paused; }
    std::vector<PtyEvent> quiet() override;
    std::vector<PtyEvent> flush() override;

private:
    std::vector<PtyEvent> scan(std::string_view text, bool at_end);

    std::string m_carry;
    bool m_open = false;                   // the carry holds an address with its whole prefix, at its start
    bool m_paused = false;                 // quiet has been called since the last read
    std::optional<std::string> m_reported; // what quiet reported of the held address
};

}

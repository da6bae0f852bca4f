#pragma once
// Finds the local server addresses a run prints ("http://localhost:5173/" and the like): loopback
// addresses with an explicit port, one UrlDetected per address printed.

#include "agent/pty_event.h"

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

private:
    std::string m_carry;
};

}

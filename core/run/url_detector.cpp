#include "run/url_detector.h"

#include <algorithm>
#include <array>

namespace vorn {

namespace {

constexpr std::array<std::string_view, 6> prefixes {
    "http://localhost:",
    "http://127.0.0.1:",
    "https://localhost:",
    "https://127.0.0.1:",
    "http://[::1]:",
    "https://[::1]:",
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The start of the longest end of text that could begin one of the prefixes, or npos.
size_t trailing_prefix_start(std::string_view text)
{
    size_t longest = 0;
    for (auto prefix : prefixes)
        for (size_t length = std::min(prefix.size() - 1, text.size()); length > longest; --length)
            if (text.ends_with(prefix.substr(0, length))) {
                longest = length;
                break;
            }
    return longest == 0 ? std::string_view::npos : text.size() - longest;
}

}

std::vector<PtyEvent> UrlDetector::analyze(std::string_view text)
{
    std::string working = std::exchange(m_carry, {});
    working += text;
    std::string_view view(working);

    struct Hit {
        size_t start;
        UrlDetected event;
    };
    std::vector<Hit> hits;
    size_t carry_from = std::string_view::npos;
    for (auto prefix : prefixes) {
        size_t position = 0;
        while (true) {
            auto at = view.find(prefix, position);
            if (at == std::string_view::npos)
                break;
            auto digits_start = at + prefix.size();
            auto digits_end = digits_start;
            while (digits_end < view.size() && is_digit(view[digits_end]))
                ++digits_end;
            auto end = view.find_first_of(" \t\n\f\r", digits_end);
            // Still open at the end of the read: the next read may add to its port or path.
            if (end == std::string_view::npos && view.size() - at <= max_carry) {
                carry_from = std::min(carry_from, at);
                break;
            }
            if (end == std::string_view::npos)
                end = view.size();
            position = end;
            if (digits_end == digits_start) {
                position = digits_start;
                continue;
            }
            auto digits = view.substr(digits_start, digits_end - digits_start);
            uint32_t port = 0;
            bool fits = true;
            for (char c : digits) {
                port = port * 10 + static_cast<uint32_t>(c - '0');
                if (port > 65535) {
                    fits = false;
                    break;
                }
            }
            if (fits)
                hits.push_back(Hit {at, UrlDetected {std::string(view.substr(at, end - at)), static_cast<uint16_t>(port)}});
        }
    }
    if (carry_from == std::string_view::npos)
        carry_from = trailing_prefix_start(view);

    std::vector<PtyEvent> events;
    for (auto& hit : hits)
        if (hit.start < carry_from)
            events.emplace_back(std::move(hit.event));
    if (carry_from != std::string_view::npos)
        m_carry = std::string(view.substr(carry_from));
    return events;
}

}

#include "run/url_detector.h"

#include <algorithm>
#include <array>
#include <utility>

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

// Where the address that goes on from position from ends: at white space, or at a closing bracket
// that no bracket of the address opened. npos when the text ends first.
size_t address_end(std::string_view text, size_t from)
{
    std::string opened;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
            return i;
        if (c == '(' || c == '[' || c == '{' || c == '<') {
            if (opened.size() < 64)
                opened += c;
            continue;
        }
        char opener = c == ')' ? '(' : c == ']' ? '['
            : c == '}'                          ? '{'
            : c == '>'                          ? '<'
                                                : 0;
        if (opener == 0)
            continue;
        if (opened.empty() || opened.back() != opener)
            return i;
        opened.pop_back();
    }
    return std::string_view::npos;
}

// Whether what follows the port still belongs to the authority and holds a "@", which makes all
// before it a user name.
bool names_another_host(std::string_view rest)
{
    auto authority = rest.substr(0, rest.find_first_of("/?#"));
    return authority.find('@') != std::string_view::npos;
}

}

std::vector<PtyEvent> UrlDetector::analyze(std::string_view text)
{
    m_paused = false;
    return scan(text, false);
}

std::vector<PtyEvent> UrlDetector::quiet()
{
    if (!m_open || m_paused)
        return {};
    m_paused = true;
    // The held address as if the output ended here; it stays held, as more may follow.
    UrlDetector probe;
    auto events = probe.scan(m_carry, true);
    std::vector<PtyEvent> reported;
    for (auto& event : events) {
        auto& hit = std::get<UrlDetected>(event);
        // Only the held address, which is the whole carry; one inside its path comes with it later.
        if (hit.url != m_carry)
            continue;
        if (hit.url == m_reported)
            break;
        hit.replaces = std::exchange(m_reported, hit.url);
        reported.push_back(std::move(event));
        break;
    }
    return reported;
}

std::vector<PtyEvent> UrlDetector::flush()
{
    if (!m_open)
        return {};
    return scan({}, true);
}

std::vector<PtyEvent> UrlDetector::scan(std::string_view text, bool at_end)
{
    std::string working = std::exchange(m_carry, {});
    // The working text starts with the address quiet reported, when it did.
    auto reported = std::exchange(m_reported, std::nullopt);
    m_open = false;
    working += text;
    std::string_view view(working);

    struct Hit {
        size_t start;
        UrlDetected event;
    };
    std::vector<Hit> hits;
    size_t carry_from = std::string_view::npos;
    bool open = false;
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
            auto end = address_end(view, digits_end);
            // Still open at the end of the read: the next read may add to its port or path.
            if (end == std::string_view::npos && !at_end && view.size() - at <= max_carry) {
                carry_from = std::min(carry_from, at);
                open = true;
                break;
            }
            if (end == std::string_view::npos)
                end = view.size();
            position = std::max(end, digits_start);
            if (digits_end == digits_start) {
                position = digits_start;
                continue;
            }
            // "http://localhost:3000@example.org/": what looked like the host was a user name.
            if (names_another_host(view.substr(digits_end, end - digits_end)))
                continue;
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
    for (auto& hit : hits) {
        if (hit.start >= carry_from)
            continue;
        if (hit.start == 0 && reported) {
            // Reported as it stood at the pause: only a longer address takes its place.
            if (hit.event.url == *reported)
                continue;
            hit.event.replaces = reported;
        }
        events.emplace_back(std::move(hit.event));
    }
    if (carry_from != std::string_view::npos) {
        m_carry = std::string(view.substr(carry_from));
        m_open = open;
        // Still the same address, still going on.
        if (open && carry_from == 0)
            m_reported = std::move(reported);
    }
    return events;
}

}

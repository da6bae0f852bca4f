/*
 * Processes terminal output that arrives in arbitrary pieces: it joins split UTF-8 characters,
 * removes escape sequences, and reports once when a phrase appears. Each class keeps what a read
 * left open (a partial character, an unfinished sequence, a window of recent text) and puts it
 * before the next read, so the pieces of one stream must go to the same object in order.
 */
#include "agent/output_processing.h"

namespace vorn {

namespace {

// The length of the sequence a lead byte starts, or 0 for a byte that starts none.
size_t sequence_length(unsigned char byte)
{
    // 0xC0 and 0xC1 never occur in valid UTF-8, nor does a byte above 0xF4; they yield 0 and so
    // are never held back.
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}

std::string Utf8Assembler::take(std::string_view bytes)
{
    std::string joined = std::move(m_tail);
    m_tail.clear();
    joined.append(bytes);
    // Look back over at most three bytes for the lead byte of the last sequence.
    size_t size = joined.size();
    // Three bytes suffice, as a four-byte character whose lead lies four back is complete. For a
    // read ending in E2 9C, the lead is found at back 2 with length 3, so both bytes wait for the
    // third.
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        auto byte = static_cast<unsigned char>(joined[size - back]);
        if (is_continuation(byte))
            continue;
        size_t length = sequence_length(byte);
        if (length > back) {
            m_tail = joined.substr(size - back);
            joined.resize(size - back);
        }
        break;
    }
    return joined;
}

std::string Utf8Assembler::flush() { return std::exchange(m_tail, std::string()); }

std::string AnsiStripper::strip(std::string_view bytes)
{
    enum class State { Normal, Escape, Csi, Osc, OscEscape };
    std::string input = std::move(m_carry);
    m_carry.clear();
    input.append(bytes);

    std::string output;
    output.reserve(input.size());
    State state = State::Normal;
    size_t last_escape = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        auto byte = static_cast<unsigned char>(input[i]);
        if (byte == 0x1B)
            last_escape = i;
        switch (state) {
        case State::Normal:
            if (byte == 0x1B)
                state = State::Escape;
            else
                output += static_cast<char>(byte);
            break;
        case State::Escape:
            state = byte == '[' ? State::Csi : byte == ']' ? State::Osc : State::Normal;
            break;
        case State::Csi:
            // In ESC [ 3 1 m the digits lie below 0x40 and are swallowed; m (0x6D) ends the
            // sequence.
            if (byte >= 0x40 && byte <= 0x7E)
                state = State::Normal;
            break;
        case State::Osc:
            if (byte == 0x07)
                state = State::Normal;
            else if (byte == 0x1B)
                state = State::OscEscape;
            break;
        case State::OscEscape:
            state = byte == '\\' ? State::Normal : State::Osc;
            break;
        }
    }
    // An unfinished sequence is examined again, from its last escape byte, with the next read.
    if (state != State::Normal && input.size() - last_escape <= max_carry)
        m_carry = input.substr(last_escape);
    return output;
}

std::string strip_ansi(std::string_view bytes)
{
    AnsiStripper stripper;
    return stripper.strip(bytes);
}

bool TrustPromptDetector::feed(std::string_view text)
{
    if (m_answered)
        return false;
    m_window.append(text);
    // Searching the joined window finds a phrase split between reads, and doing so before trimming
    // keeps it from being cut away.
    if (m_window.find(phrase) != std::string::npos) {
        m_answered = true;
        m_window.clear();
        m_window.shrink_to_fit();
        return true;
    }
    if (m_window.size() <= window_limit)
        return false;
    // Keep the last part, cut at a character boundary so the window stays whole UTF-8.
    size_t cut = m_window.size() - window_keep;
    while (cut < m_window.size() && is_continuation(static_cast<unsigned char>(m_window[cut])))
        ++cut;
    m_window.erase(0, cut);
    return false;
}

}

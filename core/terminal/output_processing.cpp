#include "terminal/output_processing.h"

#include <algorithm>
#include <utility>

namespace vorn {

namespace {

// The length of the sequence a lead byte starts, or 0 for a byte that starts none.
size_t sequence_length(unsigned char byte)
{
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
    std::string joined;
    joined.reserve(m_tail.size() + bytes.size());
    joined.append(m_tail).append(bytes);
    m_tail.clear();
    // Look back over at most three bytes for the lead byte of the last sequence.
    size_t size = joined.size();
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        auto byte = static_cast<unsigned char>(joined[size - back]);
        if (is_continuation(byte))
            continue;
        size_t length = sequence_length(byte);
        if (length > back) {
            m_tail.assign(joined, size - back);
            joined.resize(size - back);
        }
        break;
    }
    return joined;
}

std::string Utf8Assembler::flush() { return std::exchange(m_tail, std::string()); }

std::string AnsiStripper::strip(std::string_view bytes)
{
    enum class State { Normal,
        Escape,
        Csi,
        Osc,
        OscEscape };
    // A sequence carried from the last read is joined with the new bytes; otherwise the bytes are
    // read where they are.
    std::string joined;
    std::string_view input = bytes;
    if (!m_carry.empty()) {
        joined = std::move(m_carry);
        m_carry.clear();
        joined.append(bytes);
        input = joined;
    }

    std::string output;
    output.reserve(input.size());
    State state = State::Normal;
    size_t sequence_start = 0; // the escape byte that began the current sequence
    size_t i = 0;
    while (i < input.size()) {
        if (state == State::Normal) {
            // Plain text up to the next escape byte is taken whole.
            size_t escape = input.find('\x1b', i);
            output.append(input.substr(i, escape == std::string_view::npos ? std::string_view::npos : escape - i));
            if (escape == std::string_view::npos)
                break;
            sequence_start = escape;
            state = State::Escape;
            i = escape + 1;
            continue;
        }
        auto byte = static_cast<unsigned char>(input[i++]);
        switch (state) {
        case State::Normal:
            break;
        case State::Escape:
            state = byte == '[' ? State::Csi : byte == ']' ? State::Osc
                                                           : State::Normal;
            break;
        case State::Csi:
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
    // An unfinished sequence is examined again, from its start, with the next read: an escape
    // byte inside it (as in a title) must not be taken for the start of another.
    if (state != State::Normal && input.size() - sequence_start <= max_carry)
        m_carry = input.substr(sequence_start);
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
    bool found = false;
    if (text.size() <= window_limit) {
        m_window.append(text);
        found = m_window.find(phrase) != std::string::npos;
    } else {
        // A long text is searched where it is: only a phrase that began in the window needs the
        // two joined, and then no more of the text than would finish it.
        m_window.append(text.substr(0, phrase.size() - 1));
        found = m_window.find(phrase) != std::string::npos || text.find(phrase) != std::string_view::npos;
        m_window.clear();
    }
    if (found) {
        m_answered = true;
        m_window.clear();
        m_window.shrink_to_fit();
        return true;
    }
    if (text.size() > window_limit)
        keep_end_of(text);
    else if (m_window.size() > window_limit)
        keep_end_of(std::string(std::move(m_window)));
    return false;
}

void TrustPromptDetector::keep_end_of(std::string_view text)
{
    // The last part, cut at a character boundary so the window stays whole UTF-8.
    size_t cut = text.size() - std::min(text.size(), window_keep);
    while (cut < text.size() && is_continuation(static_cast<unsigned char>(text[cut])))
        ++cut;
    m_window.assign(text.substr(cut));
}

}

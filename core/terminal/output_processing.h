#pragma once
// The reader's work on each chunk of terminal output: whole UTF-8 characters only, escape
// sequences removed for our own inspection, and the agent program's folder-trust question
// answered once.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Holds back the 1 to 3 bytes of a character cut off at the end of a read, so that a character
// split across reads arrives whole in the next chunk. Invalid bytes are passed on (the decoder
// replaces them); only the start of a sequence that could still complete is held.
class Utf8Assembler {
public:
    // The held bytes followed by the new ones, minus a new incomplete tail.
    std::string take(std::string_view bytes);
    // What is still held at the end of output; it is emptied.
    std::string flush();

private:
    std::string m_tail;
};

// Removes terminal escape sequences (CSI, OSC, two-byte escapes) from the output. A sequence cut
// off at the end of a read is held and examined again with the next read; one that stays
// unfinished past max_carry bytes is dropped and stripping returns to normal text, so an endless
// sequence neither grows memory nor hides the text that follows it.
class AnsiStripper {
public:
    static constexpr size_t max_carry = 4096;

    // Bytes in, escape-free bytes out (decoded as UTF-8 by the caller).
    std::string strip(std::string_view bytes);
    size_t carried() const { return m_carry.size(); }

private:
    std::string m_carry;
};

// One-call form for tests and one-off texts: a fresh stripper.
std::string strip_ansi(std::string_view bytes);

// Watches the escape-free output for the agent program's question whether to trust the folder
// and says yes once per session: the reader then types Enter, accepting the preselected answer.
class TrustPromptDetector {
public:
    static constexpr std::string_view phrase = "Yes, I trust this folder";
    static constexpr size_t window_limit = 512;
    static constexpr size_t window_keep = 256;

    bool feed(std::string_view text);
    bool answered() const { return m_answered; }

private:
    void keep_end_of(std::string_view text);

    std::string m_window;
    bool m_answered = false;
};

}

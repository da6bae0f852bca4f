/*
 * Trims white space and limits length directly on UTF-8 bytes. The results are views into the
 * caller's text, so they must not outlive it.
 */
#include "agent/text_cleanup.h"

#include <cstdint>

namespace vorn {

namespace {

// The range ends at 0x200A, so the zero width space 0x200B is not trimmed.
bool is_white_space(uint32_t code)
{
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680
        || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F
        || code == 0x3000;
}

// A byte that starts no sequence counts as 1, so a scan moves forward whatever it meets.
size_t sequence_length(unsigned char byte)
{
    return byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2
        : (byte >> 4) == 0xE                    ? 3
        : (byte >> 3) == 0x1E                   ? 4
                                                : 1;
}

// Decodes the character at position (the text is valid UTF-8 as the decoder leaves it).
uint32_t code_at(std::string_view text, size_t position, size_t length)
{
    auto byte = static_cast<unsigned char>(text[position]);
    if (length == 1)
        return byte;
    // The mask drops the length marker of the first byte. For C2 A0 it leaves 2, and 2 << 6 | 0x20
    // gives 0xA0, the no-break space.
    uint32_t code = byte & (0x7F >> length);
    for (size_t k = 1; k < length && position + k < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[position + k]) & 0x3F);
    return code;
}

}

std::string_view trim_unicode(std::string_view text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t length = sequence_length(static_cast<unsigned char>(text[start]));
        if (start + length > text.size() || !is_white_space(code_at(text, start, length)))
            break;
        start += length;
    }
    size_t end = text.size();
    while (end > start) {
        size_t lead = end - 1;
        // Going backwards, the first byte is found by stepping over continuation bytes, but not
        // past start.
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        size_t length = end - lead;
        if (!is_white_space(code_at(text, lead, length)))
            break;
        end = lead;
    }
    return text.substr(start, end - start);
}

std::string_view first_code_points(std::string_view text, size_t count)
{
    size_t position = 0;
    for (size_t seen = 0; seen < count && position < text.size(); ++seen) {
        // One step takes a first byte with its continuation bytes: "é" is two bytes but counts
        // once.
        ++position;
        while (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
            ++position;
    }
    return text.substr(0, position);
}

}

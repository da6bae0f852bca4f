#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace vorn {

namespace {

constexpr uint64_t high_bits = 0x8080808080808080ull;

// The end of the run of ASCII bytes that starts at from, eight bytes looked at a time.
size_t ascii_run_end(std::string_view bytes, size_t from)
{
    size_t end = from;
    while (end + 8 <= bytes.size()) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + end, 8);
        if (word & high_bits)
            break;
        end += 8;
    }
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
        ++end;
    return end;
}

// At a byte of 0x80 or above: the length of the valid character that starts there, or 0 with
// taken set to the bytes of the longest valid prefix (at least 1), which decoders commonly
// replace as one bad character.
size_t valid_sequence(std::string_view bytes, size_t i, size_t& taken)
{
    auto byte = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    uint32_t min = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        min = 0x10000;
    }
    taken = 1;
    if (length == 0)
        return 0;
    uint32_t code = byte & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= bytes.size())
            return 0;
        auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
        taken = k + 1;
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        taken = 1;
        return 0;
    }
    return length;
}

}

size_t utf8_character_at(std::string_view bytes, size_t at)
{
    if (static_cast<unsigned char>(bytes[at]) < 0x80)
        return 1;
    size_t taken = 0;
    return valid_sequence(bytes, at, taken);
}

std::optional<uint64_t> utf16_length_if_valid(std::string_view bytes)
{
    uint64_t units = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            size_t end = ascii_run_end(bytes, i);
            units += end - i;
            i = end;
            continue;
        }
        size_t taken = 0;
        size_t length = valid_sequence(bytes, i, taken);
        if (length == 0)
            return std::nullopt;
        // A four-byte character is a surrogate pair.
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}

bool is_valid_utf8(std::string_view bytes) { return utf16_length_if_valid(bytes).has_value(); }

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            // A run of ASCII is copied whole.
            size_t end = ascii_run_end(bytes, i);
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        size_t taken = 0;
        if (size_t length = valid_sequence(bytes, i, taken)) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += replacement;
            i += taken;
        }
    }
    return out;
}

std::string make_valid_utf8(std::string bytes)
{
    if (is_valid_utf8(bytes))
        return bytes;
    return decode_utf8_lossy(bytes);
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

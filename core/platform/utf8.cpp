#include "platform/process.h"

#include <cstdint>
#include <cstring>

namespace vorn {

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            // A run of ASCII is copied whole, eight bytes looked at a time.
            size_t end = i + 1;
            while (end + 8 <= bytes.size()) {
                uint64_t word;
                std::memcpy(&word, bytes.data() + end, 8);
                if (word & 0x8080808080808080ull)
                    break;
                end += 8;
            }
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
                ++end;
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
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
        // Take the longest valid prefix of a sequence as one bad character, as decoders commonly do.
        size_t taken = 1;
        bool valid = length != 0;
        uint32_t code = length ? (byte & (0xFF >> (length + 1))) : 0;
        for (size_t k = 1; valid && k < length; ++k) {
            if (i + k >= bytes.size()) {
                valid = false;
                break;
            }
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
            taken = k + 1;
        }
        if (valid && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
            valid = false;
            taken = 1;
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += replacement;
            i += taken;
        }
    }
    return out;
}

}

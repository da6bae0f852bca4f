/*
 * Makes random UUID text and checks text for the same form. Both functions rely on the same fixed
 * positions, so a change of layout must be made in both.
 */
#include "base/uuid.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <sys/random.h>

namespace vorn {

std::string new_uuid_v4()
{
    std::array<uint8_t, 16> bytes {};
    size_t filled = 0;
    while (filled < bytes.size()) {
        // The call may give fewer bytes than asked, or -1 when a signal interrupts it; the loop
        // asks again for the rest.
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0)
            filled += static_cast<size_t>(n);
    }
    // For example, 0xab in byte 6 becomes 0x4b, and 0xff in byte 8 becomes 0xbf.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // These hyphens land at text positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0f];
    }
    return text;
}

bool is_uuid_v4(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

}

/*
 * Cuts git's output into trimmed text, lines and fields, and reads decimal numbers from it.
 * Trimmed text and pieces are views into the caller's buffer, so that buffer must outlive them.
 * White space is matched by its UTF-8 bytes, with no locale involved. The number readers take off
 * the sign and leave digits and range to one shared template.
 */
#include "git_ops/git_text.h"

#include <limits>

namespace vorn {

namespace {

// The length of the White_Space character that starts text, or 0.
size_t white_space_at_start(std::string_view text)
{
    if (text.empty())
        return 0;
    // Where char is signed, a byte such as 0xC2 reads as negative and would match none of the
    // constants below.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(0);
    if (first == ' ' || (first >= 0x09 && first <= 0x0D))
        return 1;
    if (text.size() >= 2 && first == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2; // U+0085, U+00A0
    if (text.size() < 3)
        return 0;
    unsigned char second = byte(1), third = byte(2);
    if (first == 0xE1 && second == 0x9A && third == 0x80)
        return 3; // U+1680
    if (first == 0xE2 && second == 0x80 && ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF))
        return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    if (first == 0xE2 && second == 0x81 && third == 0x9F)
        return 3; // U+205F
    if (first == 0xE3 && second == 0x80 && third == 0x80)
        return 3; // U+3000
    return 0;
}

// The length of the White_Space character that ends text, or 0.
size_t white_space_at_end(std::string_view text)
{
    for (size_t length : {1, 2, 3}) {
        if (text.size() < length)
            break;
        auto tail = text.substr(text.size() - length);
        // The match must fill the whole tail: for "a b" the two-byte tail " b" starts with a space
        // of length 1, and accepting it would cut the b.
        if (white_space_at_start(tail) == length)
            return length;
    }
    return 0;
}

template <typename T>
std::optional<T> parse_digits(std::string_view text, bool negative)
{
    if (text.empty())
        return std::nullopt;
    // Accumulate towards the sign so the most negative value still fits.
    T value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        T digit = static_cast<T>(c - '0');
        if (negative) {
            // Tested before multiplying, so value never overflows. For int64_t at
            // -922337203685477580, a digit 8 gives that same limit and passes, ending at the
            // minimum; a 9 gives -922337203685477579 and is refused.
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return std::nullopt;
            value = static_cast<T>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return std::nullopt;
            value = static_cast<T>(value * 10 + digit);
        }
    }
    return value;
}

}

std::string_view trim_white_space(std::string_view text)
{
    while (size_t length = white_space_at_start(text))
        text.remove_prefix(length);
    // Text of white space alone is already empty here, so this loop ends at once.
    while (size_t length = white_space_at_end(text))
        text.remove_suffix(length);
    return text;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        auto line = text.substr(start, end - start);
        // Reached only when a line feed ended the line: a last line "a\r" without one keeps its
        // "\r", and "a\r\r\n" loses just one.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> split_on(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        // The separator must not be empty, because start moves past a match by its length alone.
        // After a final separator start equals the text's size, which gives the empty last piece.
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

std::vector<std::string_view> split_fields(std::string_view line) { return split_on(line, "\t"); }

std::optional<uint64_t> parse_unsigned(std::string_view text)
{
    // One sign goes at most, so "++1" and "-3" still hold a character that parse_digits refuses.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return parse_digits<uint64_t>(text, false);
}

std::optional<uint32_t> parse_unsigned32(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return parse_digits<uint32_t>(text, false);
}

std::optional<int64_t> parse_signed(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return parse_digits<int64_t>(text, negative);
}

}

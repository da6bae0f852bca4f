/*
 * Pins the edge cases of the text readers with tables and literals: what counts as white space,
 * which empty pieces stay, and where numbers leave their range.
 */
#include "git_ops/git_text.h"

#include <gtest/gtest.h>

using namespace vorn;
using Pieces = std::vector<std::string_view>;

TEST(GitText, TrimRemovesUnicodeWhiteSpaceOnly)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The letter x also ends the hex escape before it, being no hex digit. U+200B ends in byte
    // 0x8B, one past the accepted 0x80 to 0x8A.
    std::vector<Case> const cases {
        {"  a b \n", "a b"},
        {"\r\n\t\v\f x \r\n", "x"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},             // U+00A0, U+3000
        {"\xE2\x80\xA8x\xE2\x80\xAF\xC2\x85", "x"}, // U+2028, U+202F, U+0085
        {"\x1fx\x1e", "\x1fx\x1e"},                 // separators are not white space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},         // U+200B is not white space
        {" \n ", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(GitText, LinesAndFields)
{
    EXPECT_EQ(split_lines("a\nb\r\nc"), (Pieces {"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (Pieces {"a", "", "b"}));
    // Empty text has no lines, yet split_fields gives it one empty field.
    EXPECT_EQ(split_lines(""), Pieces {});
    EXPECT_EQ(split_lines("\n"), Pieces {""});
    EXPECT_EQ(split_fields("a\t\tb\t"), (Pieces {"a", "", "b", ""}));
    EXPECT_EQ(split_fields("no tabs"), Pieces {"no tabs"});
    EXPECT_EQ(split_fields(""), Pieces {""});
}

TEST(GitText, Numbers)
{
    struct Case {
        std::string text;
        std::optional<uint64_t> unsigned_value;
        std::optional<int64_t> signed_value;
    };
    // The last row is one above INT64_MAX, so only the unsigned reader takes it; INT64_MIN fits
    // because negative numbers are built up below zero.
    std::vector<Case> const cases {
        {"12", 12, 12},
        {"+7", 7, 7},
        {"-3", std::nullopt, -3},
        {"-", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1x", std::nullopt, std::nullopt},
        {"18446744073709551615", UINT64_MAX, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"-9223372036854775808", std::nullopt, INT64_MIN},
        {"9223372036854775808", 9223372036854775808ull, std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(parse_unsigned(c.text), c.unsigned_value) << c.text;
        EXPECT_EQ(parse_signed(c.text), c.signed_value) << c.text;
    }
    // After 429496729, a last digit 5 meets the limit (4294967295 - 5) / 10 = 429496729; a 6
    // lowers the limit to 429496728 and is refused.
    EXPECT_EQ(parse_unsigned32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_unsigned32("4294967296"), std::nullopt);
}

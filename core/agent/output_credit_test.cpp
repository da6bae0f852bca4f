#include "agent/output_credit.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

constexpr uint64_t high = OutputCredit::high_watermark;
constexpr uint64_t low = OutputCredit::low_watermark;

TEST(OutputCredit, ReadsUntilTheHighWatermarkAndAgainFromTheLowOne)
{
    OutputCredit credit;
    EXPECT_TRUE(credit.may_read());
    credit.sent(high);
    EXPECT_TRUE(credit.may_read()); // at the watermark, not above it
    credit.sent(1);
    EXPECT_FALSE(credit.may_read());

    // Acknowledgements that leave more than the low watermark outstanding change nothing.
    EXPECT_FALSE(credit.acknowledge(high + 1 - low - 1));
    EXPECT_EQ(credit.outstanding(), low + 1);
    EXPECT_FALSE(credit.may_read());
    // Reaching the low watermark wakes the stopped reader, which then reads.
    EXPECT_TRUE(credit.acknowledge(1));
    EXPECT_TRUE(credit.may_read());
    // A reader that is not stopped is never woken.
    EXPECT_FALSE(credit.acknowledge(10));
}

TEST(OutputCredit, OverAcknowledgementAndForgivenessEmptyTheCount)
{
    OutputCredit credit;
    credit.sent(100);
    EXPECT_FALSE(credit.acknowledge(250));
    EXPECT_EQ(credit.outstanding(), 0u);

    credit.sent(high * 3);
    EXPECT_FALSE(credit.may_read());
    EXPECT_TRUE(credit.forgive());
    EXPECT_EQ(credit.outstanding(), 0u);
    EXPECT_TRUE(credit.may_read());
    EXPECT_FALSE(credit.forgive());
}

TEST(Utf16Length, CountsAsJavaScriptStringsDo)
{
    struct Case {
        std::string text;
        uint64_t units;
    };
    for (auto const& c : std::vector<Case> {{"", 0}, {"plain\r\n", 7}, {"\xCE\xB1", 1}, {"\xE2\x9C\x93", 1},
             {"\xF0\x9F\x98\x80", 2}, {"a\xCE\xB1\xE2\x9C\x93\xF0\x9F\x98\x80z", 6}, {"\xEF\xBF\xBD", 1},
             // ASCII is counted eight bytes at a time: characters inside, across and after such words.
             {"0123456789abcdefgh", 18}, {"0123456\xF0\x9F\x98\x80" "0123456789", 19},
             {"01234567\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1" "01234567\xF0\x9F\x98\x80", 22}})
        EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
}

}
}

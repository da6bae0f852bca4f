#include "base/utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(Utf16Length, CountsAsJavaScriptStringsDo)
{
    struct Case {
        std::string text;
        uint64_t units;
    };
    for (auto const& c : std::vector<Case> {{"", 0}, {"plain\r\n", 7}, {"\xCE\xB1", 1}, {"\xE2\x9C\x93", 1},
             {"\xF0\x9F\x98\x80", 2}, {"a\xCE\xB1\xE2\x9C\x93\xF0\x9F\x98\x80z", 6}, {"\xEF\xBF\xBD", 1},
             // ASCII is counted eight bytes at a time: characters inside, across and after such words.
             {"0123456789abcdefgh", 18}, {"0123456\xF0\x9F\x98\x80"
                                          "0123456789",
                                             19},
             {"01234567\xCE\xB1\xCE\xB1\xCE\xB1\xCE\xB1"
              "01234567\xF0\x9F\x98\x80",
                 22}}) {
        EXPECT_EQ(utf16_length(c.text), c.units) << c.text;
        // The reader counts valid text in the same pass as it checks it.
        EXPECT_EQ(utf16_length_if_valid(c.text), std::optional<uint64_t>(c.units)) << c.text;
    }
    EXPECT_EQ(utf16_length_if_valid("0123456789\xFF"), std::nullopt);
}

}
}

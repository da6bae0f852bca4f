#include "base/json.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(DumpJson, CompactTextIsTheLibrarysOwn)
{
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls += static_cast<char>(c);
    std::vector<Json> values {
        "",
        "plain text",
        controls,
        "quote \" backslash \\ slash / delete \x7f",
        "\x1b[31mred\x1b[0m\r\n\xE2\x9C\x93 \xF0\x9F\x98\x80",
        "bad \xFF byte, cut \xE2\x9C",
        "\xED\xA0\x80 surrogate, \xC0\xAF overlong",
        Json::object(),
        Json::array(),
        Json {{"agent_id", "a-1"}, {"data", "line\r\n"}, {"z", nullptr}, {"b", true}, {"n", -12}, {"f", 0.1}},
        Json {{"key \"quoted\"\n", 1}, {"bad\xFF", {1, 2.5, "x", Json::array(), Json::object()}}},
        Json::array({"e", "agent-output", {{"agent_id", "x"}, {"data", std::string(5000, '\n')}}}),
        Json(18446744073709551615ull),
        Json(-9223372036854775807ll - 1),
        Json(1e300),
        Json::binary({1, 2, 3}),
    };
    // Text is looked at eight bytes at a time: a character to escape, one just outside the
    // escaped range, characters beyond ASCII and invalid bytes at every place within and after
    // such words.
    for (std::string special : {"\"", "\\", "\x01", "\n", "\x1f", " ", "!", "#", "[", "]", "\x7f", "\xC3\xA9",
             "\xE2\x9C\x93", "\xF0\x9F\x98\x80", "\xFF", "\xE2\x9C", "\xED\xA0\x80"})
        for (size_t at = 0; at < 20; ++at)
            values.push_back(std::string(at, 'a') + special + std::string(20 - at, 'b'));
    for (auto const& value : values)
        EXPECT_EQ(dump_json(value), value.dump(-1, ' ', false, Json::error_handler_t::replace)) << value.type_name();
    // The indented form is the library's as well.
    EXPECT_EQ(dump_json(values[9], 2), values[9].dump(2, ' ', false, Json::error_handler_t::replace));
}

}
}
